// control_handlers.cpp: property assignments, "player-set", keys, the queue
// and the subtitle visibility.
#include "core/src/player/control_handlers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "base/src/log.h"
#include "base/src/number_text.h"
#include "base/src/unicode_space.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_text.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/player.h"
#include "core/src/player/player_log.h"

namespace palomerine::core::player {
namespace {

// Properties whose changes the log shows at info level: they follow the
// user's choices and explain what a file sounds and looks like afterwards.
constexpr std::string_view kRememberedProperties[] = {
    "aid",           "sid",           "hwdec",          "audio-spdif",       "audio-delay",
    "audio-device",  "secondary-sid", "audio-channels", "demuxer-max-bytes",
};

bool is_remembered(std::string_view name) {
  return std::find(std::begin(kRememberedProperties), std::end(kRememberedProperties), name) !=
         std::end(kRememberedProperties);
}

std::string flag_text(bool value) { return value ? "yes" : "no"; }

// Whether UTF-8 `text` holds a white-space character (Unicode's White_Space).
bool has_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (base::unicode_space_length(text, pos) != 0) return true;
  }
  return false;
}

}  // namespace

bool remember_property(Player& player, const std::string& name, const std::string& value) {
  auto [at, inserted] = player.remembered.try_emplace(name, value);
  if (inserted) return true;
  if (at->second == value) return false;
  at->second = value;
  return true;
}

void set_player_property(Player& player, const std::string& name, const std::string& value) {
  const bool changed = is_remembered(name) && remember_property(player, name, value);
  const std::string shown = value.empty() ? "\"\"" : value;
  if (changed) {
    LOG_INFO(kPlayerLogTarget, "set " + name + "=" + shown);
  } else {
    LOG_DEBUG(kPlayerLogTarget, "set " + name + "=" + shown);
  }
  request_channel_send(player, PlayerRequest::Set{name, value});
}

base::Result<std::string, std::string> track_choice_value(const std::optional<std::string>& track) {
  if (!track) return std::string("no");
  // A track id is an unsigned 32-bit number; passed on as written.
  if (base::read_decimal<std::uint32_t>(*track, base::PlusSign::Allowed)) return *track;
  return base::unexpected("track " + *track + " is not a track");
}

base::Result<std::vector<PropertyPair>, std::string> build_set_pairs(const bridge::PlayerChanges& changes) {
  std::vector<PropertyPair> pairs;
  const auto track = [&](const char* name, const bridge::TrackChoice& choice) -> base::Failure {
    if (choice.kind == bridge::TrackChoice::Kind::Unchanged) return {};
    const std::optional<std::string> text =
        choice.kind == bridge::TrackChoice::Kind::Off ? std::nullopt : std::optional<std::string>(choice.id);
    base::Result<std::string, std::string> value = track_choice_value(text);
    if (!value.has_value()) return std::move(value).error();
    pairs.emplace_back(name, std::move(value).value());
    return {};
  };
  if (changes.paused) pairs.emplace_back("pause", flag_text(*changes.paused));
  // mpv's volume runs 0 to 100 for the page's 0 to 1; std::round takes halves away from zero.
  if (changes.volume) pairs.emplace_back("volume", base::plain_number_text(std::round(*changes.volume * 100.0)));
  if (changes.muted) pairs.emplace_back("mute", flag_text(*changes.muted));
  if (changes.speed) pairs.emplace_back("speed", base::plain_number_text(*changes.speed));
  if (base::Failure failure = track("aid", changes.audio)) return base::unexpected(std::move(*failure));
  if (base::Failure failure = track("sid", changes.subtitle)) return base::unexpected(std::move(*failure));
  if (changes.subtitle_delay_ms) pairs.emplace_back("sub-delay", seconds_text(*changes.subtitle_delay_ms));
  if (changes.fullscreen) pairs.emplace_back("fullscreen", flag_text(*changes.fullscreen));
  return pairs;
}

base::Failure player_set(PlayerFace& player, const bridge::PlayerChanges& changes) {
  base::Result<std::vector<PropertyPair>, std::string> pairs = build_set_pairs(changes);
  if (!pairs.has_value()) return std::move(pairs).error();
  for (auto& [name, value] : pairs.value()) player.set_property(std::move(name), std::move(value));
  return {};
}

void player_unqueue(PlayerFace& player) { player.send(PlayerCommand::Command{{"playlist-clear"}}); }

void player_sync(PlayerFace& player) { player.send(PlayerCommand::Sync{}); }

base::Failure player_key(Player& player, std::string_view key) {
  if (key.empty() || has_white_space(key)) return std::string("keypress takes one key name");
  request_channel_send(player, PlayerRequest::Command{{"keypress", std::string(key)}});
  return {};
}

base::Failure set_sub_visibility(const mpv::MpvApi& api, std::string_view value) {
  const std::optional<std::string> text = mpv::mpv_c_string(value);
  if (!text) return mpv::nul_byte_error(value);
  const char* data = text->c_str();
  // libmpv copies the value before the call returns; the reply is not awaited.
  const int status = api.fn().set_property_async(api.handle(), 0, "sub-visibility", MPV_FORMAT_STRING, &data);
  return mpv::mpv_check(api.fn().error_string, status);
}

}  // namespace palomerine::core::player
