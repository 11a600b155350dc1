// players_file.cpp: reading and writing players.json.
#include "core/src/external/players_file.h"

#include <optional>

#include "base/src/json_reader.h"
#include "base/src/json_writer.h"
#include "base/src/utf8.h"
#include "base/src/whole_file.h"

namespace palomerine::core::external {
namespace {

// A handful of paths; anything larger is not our file.
constexpr std::size_t kMaxPlayersFileBytes = 64 * 1024;

// The file names a program that we run: others may read it, never change it,
// whatever the umask allows.
constexpr mode_t kPlayersFileMode = 0644;

}  // namespace

PlayersMap read_players_file(const std::filesystem::path& path) {
  std::optional<std::string> text = base::read_small_file(path, kMaxPlayersFileBytes);
  if (!text) return {};
  auto value = base::read_json(*text);
  if (!value.has_value()) return {};
  const base::JsonValue::Object* object = value.value().as_object();
  if (!object) return {};
  PlayersMap players;
  for (const base::JsonMember& member : *object) {
    const std::string* executable = member.value.as_string();
    if (!executable) return {};
    players[member.key] = *executable;
  }
  return players;
}

base::Result<std::string, std::string> players_file_text(const PlayersMap& players) {
  if (players.empty()) return std::string("{}");
  std::string out = "{";
  bool first = true;
  for (const auto& [id, executable] : players) {
    if (!base::is_valid_utf8(id) || !base::is_valid_utf8(executable)) {
      return base::unexpected(std::string("path contains invalid UTF-8 characters"));
    }
    out += first ? "\n  " : ",\n  ";
    first = false;
    base::append_json_string(out, id);
    out += ": ";
    base::append_json_string(out, executable);
  }
  out += "\n}";
  return out;
}

base::Failure write_players_file(const std::filesystem::path& path, const PlayersMap& players) {
  base::Result<std::string, std::string> text = players_file_text(players);
  if (!text.has_value()) return std::move(text).error();
  return base::write_file_atomically(path, text.value(), kPlayersFileMode);
}

}  // namespace palomerine::core::external
