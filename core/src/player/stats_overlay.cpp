// stats_overlay.cpp: the statistics overlay.
#include "core/src/player/stats_overlay.h"

#include <mutex>

#include "core/src/player/player_face.h"

namespace palomerine::core::player {
namespace {

// Page 4 lists key bindings, of which the embedded player has none.
bool is_stats_page(const std::string& page) { return page == "1" || page == "2" || page == "3" || page == "5"; }

}  // namespace

base::Result<std::vector<std::vector<std::string>>, std::string> stats_overlay_commands(
    const std::optional<std::string>& current, const std::optional<std::string>& requested) {
  if (requested && !is_stats_page(*requested)) return base::unexpected(std::string("no such stats page"));
  std::vector<std::vector<std::string>> commands;
  if (current) commands.push_back({"script-binding", "stats/display-stats-toggle"});
  if (requested) commands.push_back({"script-binding", "stats/display-page-" + *requested + "-toggle"});
  return commands;
}

base::Failure player_stats_overlay(PlayerFace& player, const std::optional<std::string>& page) {
  Guarded<std::optional<std::string>>& shown = player.shown_stats_page();
  std::lock_guard lock(shown.mutex);
  base::Result<std::vector<std::vector<std::string>>, std::string> commands = stats_overlay_commands(shown.value, page);
  if (!commands.has_value()) return std::move(commands).error();
  if (page) {
    if (base::Failure refused = player.refuse_stats_page()) return refused;
  }
  for (std::vector<std::string>& command : commands.value()) player.send(PlayerCommand::Command{std::move(command)});
  shown.value = page;
  return {};
}

base::Failure stats_page_refusal(bool page_toggles) {
  if (page_toggles) return {};
  return std::string("stats pages are not available in this mpv");
}

}  // namespace palomerine::core::player
