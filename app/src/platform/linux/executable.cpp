/*
 * Finds the running program through the /proc/self/exe link, reporting failure as an empty
 * optional.
 */
#include "app/src/platform/linux/executable.h"

#include <system_error>

namespace palomerine::app::platform {

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> executable_folder(const std::optional<std::filesystem::path>& executable) {
  // "/opt/app/run" gives "/opt/app"; a bare "run" has no parent and gives none.
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  return executable->parent_path();
}

}  // namespace palomerine::app::platform
