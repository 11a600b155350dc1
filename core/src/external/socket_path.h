// socket_path.h: where an external mpv's IPC socket goes. Anyone who can
// reach the socket can drive mpv (it loads files and runs commands), and
// anyone who can take its name first can keep mpv from starting; so it goes
// where only this user can make names: the user's runtime folder
// (XDG_RUNTIME_DIR) when that is a private folder of this user, else a fresh
// folder with a random name made for the one player. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/src/result.h"

namespace palomerine::core::external {

struct SocketFolder {
  std::filesystem::path path;
  bool made = false;  // made for this player: removed with its socket
};

// The folder for one player's socket: XDG_RUNTIME_DIR when it names a folder
// of this user that nobody else may enter; else a new folder
// "palomerine-XXXXXX" (random, mode 0700) in `base`, or, when `base` is
// empty, in TMPDIR when that is an absolute path, else in "/tmp". A given
// `base` also passes over the runtime folder. The failure names the base and
// the system's reason.
base::Result<SocketFolder, std::string> player_socket_folder(const std::filesystem::path& base = {});

// Removes the socket file and, when it was made for the player, its folder;
// failures are ignored (the file may never have been made).
void remove_player_socket(const std::string& socket_path, const SocketFolder& folder);

// "palomerine-player-<pid>-<sequence>.sock" in `folder`, with the next number
// of the process-wide sequence (starting at 0).
std::string next_socket_path(const std::filesystem::path& folder);

}  // namespace palomerine::core::external
