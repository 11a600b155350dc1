// player_log.h: the log targets of the two players' lines: the embedded
// player's own, and the external players' record and handlers. The requests
// both players take write under the target of the player that serves them
// (player_kind.cpp), so both targets stand on this side.
#pragma once

#include <string_view>

namespace palomerine::core::player {

inline constexpr std::string_view kPlayerLogTarget = "palomerine_desktop_core::player";
inline constexpr std::string_view kExternalLogTarget = "palomerine_desktop_core::external";

}  // namespace palomerine::core::player
