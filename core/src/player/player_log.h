// player_log.h: the log target of the embedded player's own lines.
#pragma once

#include <string_view>

namespace palomerine::core::player {

inline constexpr std::string_view kPlayerLogTarget = "palomerine_desktop_core::player";

}  // namespace palomerine::core::player
