// load_handlers.cpp: load, seek and stop.
#include "core/src/player/load_handlers.h"

#include "base/src/log.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/player_face.h"

namespace palomerine::core::player {

// Carries out load, seek and stop by queueing commands through the player's send. A load that
// cannot be planned returns before the player is touched.
base::Failure player_load(PlayerFace& player, const bridge::LoadOptions& options,
                          const downloads::DownloadsShared& downloads) {
  base::Result<LoadPlan, std::string> built = build_load_plan(options, downloads);
  if (!built.has_value()) return std::move(built).error();
  LoadPlan plan = std::move(built).value();
  // Fitting comes before the log line, the record and the commands, so that all three work from
  // the same fitted plan.
  player.fit_load(options, plan);
  LOG_INFO(player.kind().operations_log_target, std::string(player.kind().load_words) + load_log_text(plan));
  player.record_load(options, plan);
  // An append yields two commands, and the clear must be queued ahead of its load.
  for (PlayerCommand& command : build_load_requests(plan)) player.send(std::move(command));
  return {};
}

void player_seek(PlayerFace& player, double position_ms) {
  player.send(PlayerCommand::Command{{"seek", player.kind().seek_seconds(position_ms), "absolute"}});
}

void player_stop(PlayerFace& player) {
  player.on_stop();
  player.send(PlayerCommand::Command{{"stop"}});
}

}  // namespace palomerine::core::player
