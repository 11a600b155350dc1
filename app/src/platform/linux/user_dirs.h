// user_dirs.h: the videos folder named in the XDG user-directories file
// ("user-dirs.dirs"), where downloads go by default. Pure; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace palomerine::app::platform {

// The folder of the first line of `file_text` that sets XDG_VIDEOS_DIR to a
// double-quoted "$HOME/<name>" (inside `home`) or "/<path>", with backslash
// escapes undone. None when no line does; a bare "$HOME/" marks the folder as
// disabled and is skipped.
std::optional<std::filesystem::path> parse_videos_dir(std::string_view file_text,
                                                      const std::filesystem::path& home);

}  // namespace palomerine::app::platform
