// embedded_face.cpp: the embedded player's face: its commands go to
// "mpv-requests", and the steps of the page's requests that only it takes.
#include <mutex>

#include "base/src/log.h"
#include "core/src/embedded/embedded_controls.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/seek_preview.h"
#include "core/src/embedded/subtitles/subtitle_fallback.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/player_log.h"
#include "core/src/player/stats_overlay.h"

namespace palomerine::core::embedded {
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

bool defers_subtitle_mode(const Player& player, const bridge::LoadOptions& options) {
  return player.api && needs_subtitle_fallback(player.api->compat(), options.subtitle_mode);
}

void note_subtitle_mode(Player& player, const bridge::LoadOptions& options, const std::string& path) {
  if (!player.subtitle_fallbacks) return;
  std::optional<std::string> first =
      add_subtitle_fallback(*player.subtitle_fallbacks, {path, options.subtitle_mode, options.subtitle_languages});
  if (first) LOG_INFO(player::kPlayerLogTarget, *first);
}

}  // namespace

const player::PlayerKind& Player::kind() const { return player::kEmbeddedPlayer; }

void Player::send(player::PlayerCommand command) { request_channel_send(*this, PlayerRequest(std::move(command))); }

void Player::set_property(std::string name, std::string value) { set_player_property(*this, name, value); }

void Player::fit_load(const bridge::LoadOptions& options, player::LoadPlan& plan) {
  if (defers_subtitle_mode(*this, options)) plan.options = without_fallback_options(std::move(plan.options));
}

void Player::record_load(const bridge::LoadOptions& options, player::LoadPlan& plan) {
  // The trailer's own address passed the plan's check; what the resolver made
  // of it (a playlist of its own making) is loaded as it stands.
  if (std::optional<std::string> trailer = trailer_address(*this, options.url)) plan.url = std::move(*trailer);
  if (defers_subtitle_mode(*this, options)) note_subtitle_mode(*this, options, plan.url);
  if (!options.append) record_source(*this, options);
}

void Player::on_stop() { close_seek_preview(seek_preview); }

base::Failure Player::stats_overlay(const std::optional<std::string>& page) {
  std::lock_guard lock(stats_page.mutex);
  // Without libmpv nothing is known of its stats script, and nothing refused.
  const bool page_toggles = !api || api->compat().stats_page_toggles;
  base::Result<player::StatsCommands, std::string> commands =
      player::stats_overlay_step(stats_page.value, page, page_toggles);
  if (!commands.has_value()) return std::move(commands).error();
  for (std::vector<std::string>& command : commands.value()) send(player::PlayerCommand::Command{std::move(command)});
  return {};
}

}  // namespace palomerine::core::embedded
