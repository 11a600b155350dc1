/*
 * Builds an ordered list of paths to try for libmpv, without checking that they exist; find_libmpv
 * gathers this process's inputs and libmpv_candidates joins them.
 */
#include "app/src/platform/linux/libmpv_candidates.h"

#include <cstdlib>
#include <string_view>

#include "app/src/platform/linux/executable.h"
#include "base/src/runtime_libraries.h"
#include "base/src/utf8.h"

namespace palomerine::app::platform {
namespace {

// The Flatpak runtime first, then the multiarch folders of Debian-like systems,
// then the plain ones of the others.
constexpr std::string_view kSystemFolders[] = {
    "/app/lib",
    "/usr/lib/x86_64-linux-gnu",
    "/usr/lib/aarch64-linux-gnu",
    "/usr/lib64",
    "/usr/lib",
};

}  // namespace

std::vector<std::filesystem::path> libmpv_candidates(const std::optional<std::string>& libmpv_override,
                                                     const std::optional<std::filesystem::path>& executable_dir) {
  std::vector<std::filesystem::path> candidates;
  if (libmpv_override && base::is_valid_utf8(*libmpv_override)) candidates.emplace_back(*libmpv_override);
  if (executable_dir) candidates.push_back(*executable_dir / base::kLibmpvFileName);
  // Nothing removes duplicates: with `executable_dir` "/usr/lib", that folder's path comes out
  // twice, first ahead of the system folders and again at the end.
  for (std::string_view folder : kSystemFolders) candidates.push_back(std::filesystem::path(folder) / base::kLibmpvFileName);
  return candidates;
}

std::vector<std::filesystem::path> find_libmpv() {
  const char* value = std::getenv("PALOMERINE_LIBMPV");
  // getenv gives null for an unset variable, and a std::string must not be built from null; a
  // variable set to nothing still arrives as an override.
  return libmpv_candidates(value ? std::optional<std::string>(value) : std::nullopt,
                           executable_folder(executable_path()));
}

}  // namespace palomerine::app::platform
