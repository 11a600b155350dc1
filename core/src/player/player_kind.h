// player_kind.h: `PlayerKind`, what sets the two players apart in the page's
// requests that both take and in the events that both report, as fixed
// values of each player, side by side in one place (player_kind.cpp). The
// requests' operations (player_face.h) and the events' handlers
// (event_handlers.h), with the state translation and the end line they use
// (player_state.h, end_reason.h), read them; nothing else does.
#pragma once

#include <string>
#include <string_view>

namespace palomerine::core::player {

struct PlayerKind {
  // Where the requests' operations (player_face.h) write as they take a
  // request on the main thread: a load's line, an added subtitle's. A failure
  // the player's runner meets later goes under the runner's own target.
  std::string_view operations_log_target;
  std::string_view load_words;  // before "url=... options=..." in a load's line
  bool logs_subtitles;          // "add subtitle url=..." and "add subtitle file=..."
  // The position of "seek", in seconds, from the page's milliseconds.
  std::string (*seek_seconds)(double position_ms);
  // The page's "external" on every event of this player.
  bool external;
  std::string_view events_log_target;  // where the lines of its mpv's events go
  std::string_view end_words;          // before "ended reason=..." in a file's end line
};

// The player inside the window (Player).
extern const PlayerKind kEmbeddedPlayer;
// The external mpv (ExternalPlayers).
extern const PlayerKind kExternalPlayer;

}  // namespace palomerine::core::player
