// log_tail.cpp: reads the end of the log file and keeps its last lines.
#include "app/src/logging/log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string_view>
#include <vector>

#include "base/src/owned.h"
#include "base/src/utf8.h"
#include "base/src/whole_file.h"

namespace palomerine::app::logging {
namespace {

// The last kLogTailBytes of the file, starting at a line when the file is
// longer; none when it cannot be read.
std::optional<std::string> read_last_bytes(const std::filesystem::path& path) {
  auto opened = base::open_regular_file(path, O_RDONLY);
  if (!opened.has_value()) return std::nullopt;
  const base::UniqueFd fd = std::move(opened).value();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  const auto size = static_cast<uint64_t>(st.st_size);
  // One byte before the window shows whether the window begins a line.
  const uint64_t start = size > kLogTailBytes ? size - kLogTailBytes - 1 : 0;
  std::optional<std::string> read = base::read_file_at(fd.get(), start, static_cast<std::size_t>(size - start));
  if (!read) return std::nullopt;
  std::string bytes = std::move(*read);
  if (start > 0) {
    // Drop the cut-off first line. A window without any break is the end of
    // one long line, better than nothing; only the probe byte goes.
    const std::size_t first_break = bytes.find('\n');
    bytes.erase(0, first_break == std::string::npos ? 1 : first_break + 1);
  }
  return bytes;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string read_log_tail(const std::filesystem::path& path) {
  std::optional<std::string> bytes = read_last_bytes(path);
  if (!bytes) return {};
  const std::string text = base::into_valid_utf8(std::move(*bytes));
  const std::vector<std::string_view> lines = split_lines(text);
  const std::size_t first = lines.size() > kLogTailLines ? lines.size() - kLogTailLines : 0;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace palomerine::app::logging
