// log_files.cpp: the day's file and the deletion of old ones.
#include "app/src/logging/log_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/src/utf8.h"
#include "base/src/whole_file.h"

namespace palomerine::app::logging {
namespace {

constexpr std::string_view kLogFilePrefix = "palomerine-desktop-";
constexpr std::string_view kLogFileSuffix = ".log";

bool is_log_file_name(std::string_view name) {
  return base::is_valid_utf8(name) && name.starts_with(kLogFilePrefix) && name.ends_with(kLogFileSuffix);
}

// The folder's entries; as many as could be read when the listing breaks off.
std::vector<std::filesystem::path> list_folder(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    entries.push_back(it->path());
  }
  return entries;
}

// Deletes all but the `keep` last of `files` in byte-wise name order (dated
// names sort by date). Failures are ignored; the next start tries again.
void remove_old_log_files(std::vector<std::filesystem::path> files, std::size_t keep = kKeptLogFiles) {
  if (files.size() <= keep) return;
  // Byte-wise: std::string compares as unsigned char. All entries share one
  // folder, so the full paths sort as their names do.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.native() < b.native(); });
  for (std::size_t i = 0; i < files.size() - keep; ++i) {
    (void)::unlink(files[i].c_str());
  }
}

}  // namespace

std::string log_file_name(std::string_view date) {
  std::string name(kLogFilePrefix);
  name += date;
  name += kLogFileSuffix;
  return name;
}

std::vector<std::filesystem::path> list_log_files(const std::vector<std::filesystem::path>& entries) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : entries) {
    if (is_log_file_name(entry.filename().native())) files.push_back(entry);
  }
  return files;
}

base::UniqueFd open_log_file(const std::filesystem::path& logs_dir, std::string_view date) {
  std::error_code ignored;
  std::filesystem::create_directories(logs_dir, ignored);  // 0777 before the umask
  const std::filesystem::path path = logs_dir / log_file_name(date);
  // A named pipe or device in the file's place must not hold start-up: the
  // run then goes on without a log file, as with any file it cannot open.
  // Read too, so the logger can tell a file that an earlier start of the day
  // stopped; a file it may only write is still written.
  auto opened = base::open_regular_file(path, O_RDWR | O_APPEND | O_CREAT, 0666);
  if (!opened.has_value() && opened.error() == EACCES) {
    opened = base::open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  }
  base::UniqueFd file = opened.has_value() ? std::move(opened).value() : base::UniqueFd();
  // The day's file is among those listed, so it stays with the six newest before it.
  remove_old_log_files(list_log_files(list_folder(logs_dir)));
  return file;
}

}  // namespace palomerine::app::logging
