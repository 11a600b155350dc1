#include "app/src/platform/linux/web_engine_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <iterator>
#include <string>

#include "app/src/platform/linux/os_error.h"
#include "base/src/path_text.h"

namespace palomerine::app::platform {
namespace {

using base::path_text;

// Walks `folder` from its first component down, making what is missing: the
// data folder and its parents as start-up makes them (0777 before the umask),
// the engine's own folders for the user alone.
base::Failure make_folder(const std::filesystem::path& data_dir, const std::filesystem::path& folder) {
  const std::string lead = "the web engine's folder " + path_text(folder) + " cannot be made: ";
  const auto shared_parts = static_cast<std::size_t>(std::distance(data_dir.begin(), data_dir.end()));
  std::filesystem::path prefix;
  std::size_t depth = 0;
  for (const auto& part : folder) {
    prefix /= part;
    const mode_t mode = ++depth > shared_parts ? 0700 : 0777;
    struct stat entry {};
    if (::stat(prefix.c_str(), &entry) == 0) {
      if (!S_ISDIR(entry.st_mode)) return lead + path_text(prefix) + " is not a folder";
      continue;
    }
    if (errno != ENOENT) return lead + os_error_text(errno);
    // Another process may make it between the two calls; that is no failure.
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return lead + os_error_text(errno);
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path web_engine_data_dir(const std::filesystem::path& data_dir) {
  return data_dir / "WebKit" / "data";
}

std::filesystem::path web_engine_cache_dir(const std::filesystem::path& data_dir) {
  return data_dir / "WebKit" / "cache";
}

base::Failure make_web_engine_folders(const std::filesystem::path& data_dir) {
  if (auto failure = make_folder(data_dir, web_engine_data_dir(data_dir))) return failure;
  return make_folder(data_dir, web_engine_cache_dir(data_dir));
}

}  // namespace palomerine::app::platform
