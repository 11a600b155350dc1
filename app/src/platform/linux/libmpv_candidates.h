// libmpv_candidates.h: where libmpv may lie, in the order the player tries
// them; the player loads the first that exists, and the licence list reads
// the libraries' folders from the same list. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palomerine::app::platform {

// `libmpv_override` (PALOMERINE_LIBMPV, used only when valid UTF-8, exactly
// as set, even when that file is missing), then "libmpv.so.2" in
// `executable_dir`, then the fixed system folders.
std::vector<std::filesystem::path> libmpv_candidates(const std::optional<std::string>& libmpv_override,
                                                     const std::optional<std::filesystem::path>& executable_dir);

// libmpv_candidates for this process.
std::vector<std::filesystem::path> find_libmpv();

}  // namespace palomerine::app::platform
