// players_file.h: "players.json", the executables the user chose for the
// external players: one JSON object from player id to path. Only "mpv" is
// used; other members are kept and written back. Pure apart from the file
// itself; main thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "base/src/result.h"

namespace palomerine::core::external {

using PlayersMap = std::map<std::string, std::string>;

// The map in the file; empty when the file is missing, unreadable, not a
// small regular file, not strict JSON, not an object, or has a value that is
// not a text. A repeated key keeps its last value.
PlayersMap read_players_file(const std::filesystem::path& path);

// The file's text: "{", then per member a line break (after "," for all but
// the first), two spaces, the key and the path as JSON strings joined by
// ": ", then a line break and "}"; "{}" for an empty map. A key or path that
// is not UTF-8 fails with "path contains invalid UTF-8 characters".
base::Result<std::string, std::string> players_file_text(const PlayersMap& players);

// Writes the map through a temporary file and a rename: the text's failure,
// or the system's.
base::Failure write_players_file(const std::filesystem::path& path, const PlayersMap& players);

}  // namespace palomerine::core::external
