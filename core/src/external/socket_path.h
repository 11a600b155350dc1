// socket_path.h: where an external mpv's IPC socket goes. mpv creates the
// socket and anyone who can reach it can drive mpv (it loads files and runs
// commands), so it lives in a folder only this user can enter:
// "palomerine-<uid>" in TMPDIR (when set to an absolute path) or "/tmp".
// Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/src/result.h"

namespace palomerine::core::external {

// The base folder: TMPDIR when it is an absolute path, else "/tmp".
std::filesystem::path socket_base_folder();

// Makes the private folder in `base`, or checks the one there: a folder (not
// a link) of this user that nobody else may enter. The failure names the
// folder and what is wrong.
base::Result<std::filesystem::path, std::string> private_socket_folder(const std::filesystem::path& base);

// "palomerine-player-<pid>-<sequence>.sock" in `folder`, with the next number
// of the process-wide sequence (starting at 0).
std::string next_socket_path(const std::filesystem::path& folder);

}  // namespace palomerine::core::external
