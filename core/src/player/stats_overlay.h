// stats_overlay.h: "player-stats-overlay" for either player (player_face.h):
// one page of mpv's statistics overlay (the "stats" script), or none. Each
// player keeps the page it last turned on: the overlay shows exactly while
// one is stored. Main thread; the command builder is pure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/src/result.h"

namespace palomerine::core::player {

class PlayerFace;

// The commands that turn the `current` page off (when there is one) and the
// `requested` page on (when there is one): "script-binding",
// "stats/display-stats-toggle", then "script-binding",
// "stats/display-page-<n>-toggle". Pages are "1", "2", "3" and "5"; any other
// requested text fails with "no such stats page".
base::Result<std::vector<std::vector<std::string>>, std::string> stats_overlay_commands(
    const std::optional<std::string>& current, const std::optional<std::string>& requested);

// Queues the commands and stores the requested page. A page the player
// refuses (either player on an mpv whose stats script cannot keep a page
// shown: stats_page_refusal) fails as a page that does not exist: nothing is
// sent and the stored page stays.
base::Failure player_stats_overlay(PlayerFace& player, const std::optional<std::string>& page);

// Why a player refuses to turn a page on: "stats pages are not available in
// this mpv" when its mpv has no page toggles (mpv_compat.h), else nothing.
// "script-binding" succeeds for bindings the script lacks, so such a page
// would show briefly or not at all while the request reported success.
base::Failure stats_page_refusal(bool page_toggles);

}  // namespace palomerine::core::player
