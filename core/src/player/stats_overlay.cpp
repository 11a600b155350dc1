// stats_overlay.cpp: the statistics overlay.
#include "core/src/player/stats_overlay.h"

#include "core/src/player/player_face.h"

namespace palomerine::core::player {
namespace {

// Page 4 lists key bindings, of which the embedded player has none.
bool is_stats_page(const std::string& page) { return page == "1" || page == "2" || page == "3" || page == "5"; }

// No page at all passes, because it stands for turning the overlay off; an empty Failure means
// success.
base::Failure check_stats_page(const std::optional<std::string>& requested) {
  if (requested && !is_stats_page(*requested)) return std::string("no such stats page");
  return {};
}

}  // namespace

base::Result<StatsCommands, std::string> stats_overlay_commands(const std::optional<std::string>& current,
                                                                const std::optional<std::string>& requested) {
  if (base::Failure failure = check_stats_page(requested)) return base::unexpected(std::move(*failure));
  StatsCommands commands;
  // The old page goes off before the new one comes on. With current "2" and requested "3" the list
  // is display-stats-toggle, then display-page-3-toggle; with neither it is empty, which is still
  // a success.
  if (current) commands.push_back({"script-binding", "stats/display-stats-toggle"});
  if (requested) commands.push_back({"script-binding", "stats/display-page-" + *requested + "-toggle"});
  return commands;
}

base::Result<StatsCommands, std::string> stats_overlay_step(std::optional<std::string>& shown,
                                                            const std::optional<std::string>& requested,
                                                            bool page_toggles) {
  // Built while `shown` still holds the page being left, since the off command depends on it.
  base::Result<StatsCommands, std::string> commands = stats_overlay_commands(shown, requested);
  if (!commands.has_value()) return commands;
  // Turning the overlay off passes even without the page toggles, as only a requested page needs
  // them.
  if (requested && !page_toggles) return base::unexpected(std::string("stats pages are not available in this mpv"));
  // From here `shown` counts on the caller sending the returned commands, in order.
  shown = requested;
  return commands;
}

base::Failure player_stats_overlay(PlayerFace& player, const std::optional<std::string>& page) {
  if (base::Failure failure = check_stats_page(page)) return failure;
  return player.stats_overlay(page);
}

}  // namespace palomerine::core::player
