// executable.h: where the running program lies. Portable mode, the web folder
// search and the libmpv candidates start from its folder. Any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace palomerine::app::platform {

// The running program's own path as the system reports it; none when the
// system cannot tell.
std::optional<std::filesystem::path> executable_path();

// The folder that holds `executable`; none when the path has no parent.
std::optional<std::filesystem::path> executable_folder(const std::optional<std::filesystem::path>& executable);

}  // namespace palomerine::app::platform
