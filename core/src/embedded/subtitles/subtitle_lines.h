// subtitle_lines.h: "player-subtitle-lines", the page following the line
// times of one subtitle track of the playing file, or no longer. Picture
// tracks take their lines from the embedded-subtitle index alone; other
// tracks are also decoded by mpv as its hidden secondary subtitle, whose lines
// "mpv-events" reads. Main thread.
#pragma once

#include <optional>
#include <string>

#include "base/src/result.h"

namespace palomerine::core::embedded {

class Player;

// Chooses the followed track (none stops following), starts its lines over,
// steers the secondary subtitle and sends what the index already knows, or
// starts the index. Fails with "track <text> is not a track", changing nothing.
base::Failure player_subtitle_lines(Player& player, const std::optional<std::string>& track);

}  // namespace palomerine::core::embedded
