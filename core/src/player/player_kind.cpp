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
// either form of a position the same way.
const PlayerKind kEmbeddedPlayer{kPlayerLogTarget, "load ", true, seconds_text};
const PlayerKind kExternalPlayer{kExternalLogTarget, "external load ", false, shortest_seconds_text};

}  // namespace palomerine::core::player
