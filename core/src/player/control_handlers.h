// control_handlers.h: "player-set", "player-unqueue" and "player-sync" for
// either player (player_face.h), and the (property, value) pairs that the
// embedded player's style and settings handlers build too. Commands are
// queued for the player's runner in order. Main thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/result.h"
#include "core/src/bridge/records_playback.h"

namespace palomerine::core::player {

class PlayerFace;

// A (property, value) pair in mpv's text form.
using PropertyPair = std::pair<std::string, std::string>;

// mpv's value for a track choice: "no" for none; a text of decimal digits (a
// leading "+" and leading zeros allowed) whose value fits 32 bits, as
// written; else "track <text> is not a track".
base::Result<std::string, std::string> track_choice_value(const std::optional<std::string>& track);

// Builds the pairs and sets each; with a bad track choice nothing is set.
base::Failure player_set(PlayerFace& player, const bridge::PlayerChanges& changes);

// Queues "playlist-clear": the queue after the playing file empties.
void player_unqueue(PlayerFace& player);

// Queues the re-reading of the player's state, which it reports to the page.
void player_sync(PlayerFace& player);

}  // namespace palomerine::core::player
