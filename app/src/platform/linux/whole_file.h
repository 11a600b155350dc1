// whole_file.h: small files read whole and files we own written whole.
// Start-up reads system files (os-release, hostname, user-dirs.dirs) and
// writes the default mpv.conf through these. Any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.h"

namespace palomerine::app::platform {

// The bytes of `path` (symbolic links followed). None when it cannot be
// opened or read, or when it holds more than `max_bytes`: such a file is not
// the small text file the caller expects, and it is never read into memory.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

// Writes `bytes` to a temporary file in the same folder and renames it over
// `path`, so a reader never sees half a file and a failed write leaves the
// old file as it was. The error text is the system's (os_error_text).
base::Failure write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace palomerine::app::platform
