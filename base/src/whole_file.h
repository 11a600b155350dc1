// whole_file.h: small files read whole, and files we own written whole through
// a temporary file and a rename. Start-up, placement, the subtitle store and
// the services' own files (downloads, external players) use these. Any
// thread; two writers of one file at once leave one of the two whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.h"

namespace palomerine::base {

// Rights of a written file before the umask: readable by others, or (for
// files that hold secrets or request headers) by the user alone.
constexpr mode_t kSharedFileMode = 0666;
constexpr mode_t kPrivateFileMode = 0600;

// The bytes of `path` (symbolic links followed). None when it cannot be
// opened or read, is not a regular file, or holds more than `max_bytes`: such
// a file is not the small file the caller expects, and it is never read into
// memory. A named pipe is refused without blocking.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

// Replaces `path` with `bytes`: writes a new file beside it (same folder, so
// the rename stays on one file system) created with `mode` under the umask,
// writes everything, flushes it to disk, renames it over `path` and flushes
// the folder. A reader never sees half a file, and a failure leaves the old
// file as it was and no temporary file behind. The error text is the
// system's (os_error_text).
Failure write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

}  // namespace palomerine::base
