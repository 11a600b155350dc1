// stats_overlay.h: the embedded player's "player-stats-overlay": one page of
// mpv's statistics overlay (the "stats" script), or none. The player keeps
// the page it last turned on (`stats_page`): the overlay shows exactly while
// one is stored. Main thread; the command builder is pure and shared with
// the external player.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/src/result.h"

namespace palomerine::core::player {

class Player;

// The commands that turn the `current` page off (when there is one) and the
// `requested` page on (when there is one): "script-binding",
// "stats/display-stats-toggle", then "script-binding",
// "stats/display-page-<n>-toggle". Pages are "1", "2", "3" and "5"; any other
// requested text fails with "no such stats page".
base::Result<std::vector<std::vector<std::string>>, std::string> stats_overlay_commands(
    const std::optional<std::string>& current, const std::optional<std::string>& requested);

// Queues the commands and stores the requested page. A page this libmpv's
// stats script cannot keep shown fails with
// "stats pages are not available in this mpv"; like a refused page, it
// sends nothing and keeps the stored page.
base::Failure player_stats_overlay(Player& player, const std::optional<std::string>& page);

}  // namespace palomerine::core::player
