// external_log.h: the log targets of the external player: the record and its
// handlers (kept beside the embedded player's, player_log.h), and the thread
// that drives one running mpv.
#pragma once

#include <string_view>

#include "core/src/player/player_log.h"

namespace palomerine::core::external {

using player::kExternalLogTarget;
inline constexpr std::string_view kExternalMpvLogTarget = "palomerine_desktop_core::external::mpv";

}  // namespace palomerine::core::external
