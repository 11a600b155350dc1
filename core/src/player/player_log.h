// player_log.h: the log targets of the two players' lines: the embedded
// player's own, the external players' record and handlers, and the thread
// that drives one running external mpv. The requests both players take
// write under the target of the player that serves them, and the events both
// report under the target of the thread that reads them (player_kind.cpp),
// so all three targets stand on this side.
#pragma once

#include <string_view>

namespace palomerine::core::player {

inline constexpr std::string_view kPlayerLogTarget = "palomerine_desktop_core::player";
inline constexpr std::string_view kExternalLogTarget = "palomerine_desktop_core::external";
inline constexpr std::string_view kExternalMpvLogTarget = "palomerine_desktop_core::external::mpv";

}  // namespace palomerine::core::player
