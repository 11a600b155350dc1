// player_kind.cpp: the two players' kinds.
#include "core/src/player/player_kind.h"

#include "base/src/number_text.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/player_log.h"

namespace palomerine::core::player {
namespace {

// 12345 ms: "12.345"; 90000 ms: "90".
std::string shortest_seconds_text(double ms) { return base::plain_number_text(ms / 1000.0); }

}  // namespace

// The two players were defined apart and differ where they were. The
// embedded player writes a seek's position as it writes a start position,
// with three decimals ("90.000"); the external one in the shortest form that
// reads back the same ("90"). The embedded player logs each subtitle it
// adds, and each property the page sets (Player::set_property); the external
// one logs only its loads, under the external players' target. mpv reads
// either form of a position the same way. The page tells the players' events
// apart by "external"; the log tells the ends of their files apart by the
// target of the thread that reads each player's events and by its words.
const PlayerKind kEmbeddedPlayer{.operations_log_target = kPlayerLogTarget,
                                 .load_words = "load ",
                                 .logs_subtitles = true,
                                 .seek_seconds = seconds_text,
                                 .external = false,
                                 .events_log_target = kPlayerLogTarget,
                                 .end_words = ""};
const PlayerKind kExternalPlayer{.operations_log_target = kExternalLogTarget,
                                 .load_words = "external load ",
                                 .logs_subtitles = false,
                                 .seek_seconds = shortest_seconds_text,
                                 .external = true,
                                 .events_log_target = kExternalMpvLogTarget,
                                 .end_words = "external "};

}  // namespace palomerine::core::player
