// stats_overlay.cpp: the statistics overlay.
#include "core/src/player/stats_overlay.h"


#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/player.h"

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

base::Failure player_stats_overlay(Player& player, const std::optional<std::string>& page) {
  base::Result<std::vector<std::vector<std::string>>, std::string> commands =
      stats_overlay_commands(player.stats_page, page);
  if (!commands.has_value()) return std::move(commands).error();
  // An older stats script binds only pages that hide again after a few
  // seconds, and "script-binding" succeeds for bindings it lacks: the page
  // would show briefly or not at all while the request reported success.
  if (page && player.api && !player.api->compat().stats_page_toggles) {
    return std::string("stats pages are not available in this mpv");
  }
  for (std::vector<std::string>& command : commands.value()) {
    request_channel_send(player, PlayerRequest::Command{std::move(command)});
  }
  player.stats_page = page;
  return {};
}

}  // namespace palomerine::core::player
