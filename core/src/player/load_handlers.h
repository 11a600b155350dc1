// load_handlers.h: the embedded player's "player-load", "player-seek" and
// "player-stop". They queue their commands for "mpv-requests" and return at
// once; what mpv makes of them reaches the page through the player's threads.
// Main thread (the dispatcher; the shell also stops the player when the page
// navigates).
#pragma once

#include <string>

#include "base/src/result.h"
#include "core/src/bridge/records_playback.h"

namespace palomerine::core::downloads {
struct DownloadsShared;
}

namespace palomerine::core::player {

class Player;

// Builds the plan, logs "load url=... options=..." (never the headers), loads
// a resolved trailer in place of its address, records the file (the page's
// address and headers) for the subtitle index unless it is appended, and
// queues the load. On a libmpv without "subs-fallback*" the modes "always"
// and "forced" load without those options and leave the choice of the track
// to "mpv-events" (subtitle_fallback.h). Fails with the plan's text, and then
// sends and records nothing.
base::Failure player_load(Player& player, const bridge::LoadOptions& options,
                          const downloads::DownloadsShared& downloads);

// Queues "seek", the position in seconds with three decimals, "absolute".
void player_seek(Player& player, double position_ms);

// Closes the seek-preview handle and queues "stop".
void player_stop(Player& player);

}  // namespace palomerine::core::player
