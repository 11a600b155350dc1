// stats_overlay.h: "player-stats-overlay" for either player (player_face.h):
// one page of mpv's statistics overlay (the "stats" script), or none. Both
// players follow one rule (stats_overlay_step): each keeps the page it last
// turned on, the overlay shows exactly while one is kept, and a page is
// refused where the player's mpv cannot keep it shown. The embedded player
// takes a request on the main thread, where it knows its libmpv; the external
// player on its "external-mpv" thread, which knows what its mpv offers once
// it has connected. The builders are pure and run on any thread;
// player_stats_overlay runs on the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/src/result.h"

namespace palomerine::core::player {

class PlayerFace;

using StatsCommands = std::vector<std::vector<std::string>>;

// The commands that turn the `current` page off (when there is one) and the
// `requested` page on (when there is one): "script-binding",
// "stats/display-stats-toggle", then "script-binding",
// "stats/display-page-<n>-toggle". Pages are "1", "2", "3" and "5"; any other
// requested text fails with "no such stats page".
base::Result<StatsCommands, std::string> stats_overlay_commands(const std::optional<std::string>& current,
                                                                const std::optional<std::string>& requested);

// One request by the rule, on a player that shows `shown` and whose mpv has
// (or lacks) the page toggles (mpv_compat.h): the commands to send, `shown`
// then holding the requested page. A failure sends nothing and leaves
// `shown` as it was: "no such stats page", or for a page on an mpv without
// the toggles "stats pages are not available in this mpv" ("script-binding"
// succeeds for bindings the script lacks, so such a page would show briefly
// or not at all while the request reported success, and the next request
// would toggle the overlay on).
base::Result<StatsCommands, std::string> stats_overlay_step(std::optional<std::string>& shown,
                                                            const std::optional<std::string>& requested,
                                                            bool page_toggles);

// The request on either player: a page that does not exist fails at once
// with "no such stats page"; the player takes any other
// (PlayerFace::stats_overlay).
base::Failure player_stats_overlay(PlayerFace& player, const std::optional<std::string>& page);

}  // namespace palomerine::core::player
