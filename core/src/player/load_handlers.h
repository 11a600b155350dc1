// load_handlers.h: "player-load", "player-seek" and "player-stop", for either
// player (player_face.h). They queue their commands for the player's runner
// and return at once; what mpv makes of them reaches the page through the
// player's threads. Main thread (the dispatcher; the shell also stops the
// embedded player when the page navigates).
#pragma once

#include "base/src/result.h"
#include "core/src/bridge/records_playback.h"

namespace palomerine::core::downloads {
struct DownloadsShared;
}

namespace palomerine::core::player {

class PlayerFace;

// Builds the plan, fits it to the player, logs "<load words>url=...
// options=..." (never the headers), lets the player record it, and queues
// the load ("playlist-clear" first for an appended file). Fails with the
// plan's text, and then sends and records nothing. The embedded player loads
// a resolved trailer in place of its address and records the file for the
// subtitle index; on a libmpv without "subs-fallback*" the modes "always"
// and "forced" load without those options (core/src/embedded/player.h).
base::Failure player_load(PlayerFace& player, const bridge::LoadOptions& options,
                          const downloads::DownloadsShared& downloads);

// Queues "seek", the position in seconds as the player writes it, "absolute".
void player_seek(PlayerFace& player, double position_ms);

// Queues "stop"; the embedded player's seek preview closes with it.
void player_stop(PlayerFace& player);

}  // namespace palomerine::core::player
