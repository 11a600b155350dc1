// load_handlers.cpp: load, seek and stop of the embedded player.
#include "core/src/player/load_handlers.h"

#include <mutex>

#include "base/src/log.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/player.h"
#include "core/src/player/player_log.h"
#include "core/src/player/subtitle_fallback.h"

namespace palomerine::core::player {
namespace {

// The address a resolved trailer plays from, when `url` is one.
std::optional<std::string> trailer_address(Player& player, const std::string& url) {
  if (!player.trailers) return std::nullopt;
  std::lock_guard lock(player.trailers->mutex);
  const auto found = player.trailers->value.find(url);
  if (found == player.trailers->value.end()) return std::nullopt;
  return found->second;
}

void record_source(Player& player, const bridge::LoadOptions& options) {
  if (!player.subtitle_index) return;
  std::vector<std::pair<std::string, std::string>> headers(options.headers.begin(), options.headers.end());
  std::lock_guard lock(player.subtitle_index->mutex);
  player.subtitle_index->fields.replace_source(options.url, std::move(headers));
}

// On a libmpv without the options of the subtitle mode, the load goes without
// them and the event thread chooses the track once the file has loaded.
bool defer_subtitle_mode(Player& player, const bridge::LoadOptions& options, LoadPlan& plan) {
  if (!player.api || !needs_subtitle_fallback(player.api->compat(), options.subtitle_mode)) return false;
  plan.options = without_fallback_options(std::move(plan.options));
  return true;
}

void note_subtitle_mode(Player& player, const bridge::LoadOptions& options, const std::string& path) {
  if (!player.subtitle_fallbacks) return;
  std::optional<std::string> first =
      add_subtitle_fallback(*player.subtitle_fallbacks, {path, options.subtitle_mode, options.subtitle_languages});
  if (first) LOG_INFO(kPlayerLogTarget, *first);
}

}  // namespace

base::Failure player_load(Player& player, const bridge::LoadOptions& options,
                          const downloads::DownloadsShared& downloads) {
  base::Result<LoadPlan, std::string> built = build_load_plan(options, downloads);
  if (!built.has_value()) return std::move(built).error();
  LoadPlan plan = std::move(built).value();
  const bool deferred = defer_subtitle_mode(player, options, plan);

  LOG_INFO(kPlayerLogTarget, "load " + load_log_text(plan));
  // The trailer's own address passed the check above; what the resolver made
  // of it (a playlist of its own making) is loaded as it stands.
  if (std::optional<std::string> trailer = trailer_address(player, options.url)) plan.url = std::move(*trailer);
  if (deferred) note_subtitle_mode(player, options, plan.url);
  if (!options.append) record_source(player, options);
  for (PlayerCommand& command : build_load_requests(plan)) request_channel_send(player, PlayerRequest(std::move(command)));
  return {};
}

void player_seek(Player& player, double position_ms) {
  request_channel_send(player, PlayerRequest::Command{{"seek", seconds_text(position_ms), "absolute"}});
}

void player_stop(Player& player) {
  close_seek_preview(player.seek_preview);
  request_channel_send(player, PlayerRequest::Command{{"stop"}});
}

}  // namespace palomerine::core::player
