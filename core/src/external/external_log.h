// external_log.h: the log targets of the external player: the record and its
// handlers, and the thread that drives one running mpv (both kept beside the
// embedded player's, player_log.h).
#pragma once

#include "core/src/player/player_log.h"

namespace palomerine::core::external {

using player::kExternalLogTarget;
using player::kExternalMpvLogTarget;

}  // namespace palomerine::core::external
