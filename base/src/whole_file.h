// whole_file.h: small files read whole, files we own written whole through a
// temporary file and a rename, regular files opened without blocking, and the
// removal of temporary files a killed run left behind; a piece of an open file
// read at an offset. Start-up, the log,
// placement, the subtitle store and the services' own files (downloads,
// external players) use these. Any thread; two writers of one file at once
// leave one of the two whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/owned.h"
#include "base/src/result.h"

namespace palomerine::base {

// Rights of a written file before the umask: readable by others, or (for
// files that hold secrets or request headers) by the user alone.
constexpr mode_t kSharedFileMode = 0666;
constexpr mode_t kPrivateFileMode = 0600;

// Opens `path` with `flags` (O_CLOEXEC added) and, when they create it,
// `mode`, and keeps the descriptor only when it names a regular file. The
// open itself never blocks: a named pipe in place of one of our files would
// otherwise wait for a peer for ever, and a device or socket is no file of
// ours to read or write. The error is an errno value: the open's own, EISDIR
// for a folder, EINVAL for any other kind of entry.
Result<UniqueFd, int> open_regular_file(const std::filesystem::path& path, int flags, mode_t mode = 0);
// The same for `name` inside the open folder `folder` (openat's rules).
Result<UniqueFd, int> open_regular_file_at(int folder, const char* name, int flags, mode_t mode = 0);

// The bytes of `path` (symbolic links followed). None when it cannot be
// opened or read, is not a regular file, or holds more than `max_bytes`: such
// a file is not the small file the caller expects, and it is never read into
// memory. A named pipe is refused without blocking.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

// Up to `length` bytes of the open file `fd` from `offset`, read without
// moving its file offset: fewer when the file ends first (it may have shrunk
// since the caller measured it); none when a read fails.
std::optional<std::string> read_file_at(int fd, std::uint64_t offset, std::size_t length);

// Replaces `path` with `bytes`: writes a new file beside it (same folder, so
// the rename stays on one file system) created with `mode` under the umask,
// writes everything, flushes it to disk, renames it over `path` and flushes
// the folder. A reader never sees half a file, and a failure leaves the old
// file as it was and no temporary file behind. The error text is the
// system's (os_error_text).
Failure write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Removes from `folder` (not below it) the temporary files that
// write_file_atomically leaves when its process is killed mid-write: regular
// files named like its own whose writer process no longer runs. A temporary
// file of a live process (another copy sharing the folder) stays. Failures
// are ignored; the next start tries again.
void remove_stale_temp_files(const std::filesystem::path& folder);

}  // namespace palomerine::base
