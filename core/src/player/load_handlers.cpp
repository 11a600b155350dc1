// load_handlers.cpp: load, seek and stop of the embedded player.
#include "core/src/player/load_handlers.h"

#include <mutex>

#include "base/src/log.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/player.h"
#include "core/src/player/player_log.h"

namespace palomerine::core::player {
namespace {

std::string joined(const std::vector<std::string>& options) {
  std::string text;
  for (const std::string& option : options) {
    if (!text.empty()) text += ',';
    text += option;
  }
  return text;
}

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

}  // namespace

base::Failure load_mode_failure(const mpv::MpvCompat& compat, bridge::SubtitleMode mode) {
  const bool needs_fallback = mode == bridge::SubtitleMode::Always || mode == bridge::SubtitleMode::Forced;
  if (!needs_fallback || compat.subs_fallback) return {};
  return "subtitle mode " + std::string(bridge::kSubtitleModeNames[static_cast<std::size_t>(mode)]) +
         " is not available in this mpv";
}

base::Failure player_load(Player& player, const bridge::LoadOptions& options,
                          const downloads::DownloadsShared& downloads) {
  base::Result<LoadPlan, std::string> built = build_load_plan(options, downloads);
  if (!built.has_value()) return std::move(built).error();
  LoadPlan plan = std::move(built).value();
  if (player.api) {
    if (base::Failure failure = load_mode_failure(player.api->compat(), options.subtitle_mode)) return failure;
  }

  LOG_INFO(kPlayerLogTarget, "load url=" + plan.url + " options=" + joined(plan.options));
  // The trailer's own address passed the check above; what the resolver made
  // of it (a playlist of its own making) is loaded as it stands.
  if (std::optional<std::string> trailer = trailer_address(player, options.url)) plan.url = std::move(*trailer);
  if (!options.append) record_source(player, options);
  for (std::vector<std::string>& command : build_load_requests(plan)) {
    request_channel_send(player, PlayerRequest::Command{std::move(command)});
  }
  return {};
}

void player_seek(Player& player, double position_ms) {
  request_channel_send(player, PlayerRequest::Command{{"seek", seconds_text(position_ms), "absolute"}});
}

void player_stop(Player& player) { request_channel_send(player, PlayerRequest::Command{{"stop"}}); }

}  // namespace palomerine::core::player
