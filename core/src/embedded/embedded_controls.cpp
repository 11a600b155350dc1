// embedded_controls.cpp: property assignments, keys and the subtitle
// visibility of the embedded player.
#include "core/src/embedded/embedded_controls.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "base/src/log.h"
#include "base/src/unicode_space.h"
#include "core/src/embedded/player.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_text.h"
#include "core/src/player/player_log.h"

namespace palomerine::core::embedded {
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

}  // namespace

bool remember_value(std::map<std::string, std::string>& last_values, const std::string& name,
                    const std::string& value) {
  auto [at, inserted] = last_values.try_emplace(name, value);
  if (inserted) return true;
  if (at->second == value) return false;
  at->second = value;
  return true;
}

bool remember_property(Player& player, const std::string& name, const std::string& value) {
  return remember_value(player.remembered, name, value);
}

void set_player_property(Player& player, const std::string& name, const std::string& value) {
  const bool changed = is_remembered(name) && remember_property(player, name, value);
  const std::string shown = value.empty() ? "\"\"" : value;
  if (changed) {
    LOG_INFO(player::kPlayerLogTarget, "set " + name + "=" + shown);
  } else {
    LOG_DEBUG(player::kPlayerLogTarget, "set " + name + "=" + shown);
  }
  request_channel_send(player, PlayerRequest::Set{name, value});
}

base::Failure player_key(Player& player, std::string_view key) {
  if (key.empty() || base::has_unicode_space(key)) return std::string("keypress takes one key name");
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

}  // namespace palomerine::core::embedded
