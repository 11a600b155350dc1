// settings_handler.cpp: player settings.
#include "core/src/embedded/settings_handler.h"

#include <atomic>
#include <limits>
#include <mutex>

#include "base/src/log.h"
#include "base/src/number_text.h"
#include "core/src/embedded/embedded_controls.h"
#include "core/src/embedded/player.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/player_log.h"

namespace palomerine::core::embedded {
namespace {

// Cache sizes are counted in decimal megabytes, not in units of 1,048,576 bytes.
constexpr std::uint64_t kBytesPerCacheMb = 1'000'000;

// Only these three layouts reach libmpv as given; other text, the empty one included, falls back
// to "auto-safe".
std::string channels_value(const std::string& channels) {
  if (channels == "5.1" || channels == "7.1" || channels == "stereo") return channels;
  return "auto-safe";
}

// "ac3" and "dts" give "ac3,dts"; an empty list gives an empty text, which clears the property.
// Parts are not escaped, so a comma inside one would read as two.
std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& part : texts) {
    if (!text.empty()) text += ',';
    text += part;
  }
  return text;
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

// Stores the switch; logs it when it changed. True when it changed.
bool exchange_switch(std::atomic<bool>& field, bool value, const char* name) {
  // exchange stores the new value and returns the old one in a single step, so the event thread
  // can read the switch at the same time without a lock.
  if (field.exchange(value) == value) return false;
  LOG_INFO(player::kPlayerLogTarget, std::string("set ") + name + "=" + bool_text(value));
  return true;
}

// Makes a waiting mpv_wait_event return, so that the event thread looks at the shared settings.
// Without an API there is nothing to wake.
void wake_events(const Player& player) {
  if (player.api) player.api->fn().wakeup(player.api->handle());
}

// "Sound { dialogue_boost: 6, night_mode: false, ac3_encode: true }".
std::string sound_text(const bridge::Sound& sound) {
  return "Sound { dialogue_boost: " + base::integer_text(static_cast<unsigned>(sound.dialogue_boost)) +
         ", night_mode: " + bool_text(sound.night_mode) + ", ac3_encode: " + bool_text(sound.ac3_encode) + " }";
}

}  // namespace

std::vector<player::PropertyPair> settings_pairs(const bridge::Settings& settings,
                                                 std::optional<std::uint64_t> cache_default) {
  std::vector<player::PropertyPair> pairs = {
      {"hwdec", settings.hardware_decoding ? "auto-safe" : "no"},
      {"audio-channels", channels_value(settings.audio_channels)},
      {"audio-spdif", joined(settings.passthrough)},
      {"audio-delay", player::seconds_text(settings.audio_delay_ms)},
  };
  if (settings.audio_device) pairs.emplace_back("audio-device", *settings.audio_device);
  if (cache_default) {
    // A size beyond what 64 bits hold stays at the largest one instead of wrapping round.
    constexpr std::uint64_t kMaxMb = std::numeric_limits<std::uint64_t>::max() / kBytesPerCacheMb;
    // Zero is tested first, then the limit, so the multiplication in the last branch cannot
    // overflow.
    const std::uint64_t total = settings.cache_mb == 0       ? *cache_default
                                : settings.cache_mb > kMaxMb ? std::numeric_limits<std::uint64_t>::max()
                                                             : settings.cache_mb * kBytesPerCacheMb;
    // For 400 MB the total is 400,000,000 bytes: 100,000,000 behind and 300,000,000 ahead. Taking
    // the rest by subtraction keeps the sum exact when the total does not divide by four: 10 gives
    // 2 and 8.
    const std::uint64_t back = total / 4;
    pairs.emplace_back("demuxer-max-bytes", base::integer_text(total - back));
    pairs.emplace_back("demuxer-max-back-bytes", base::integer_text(back));
  }
  return pairs;
}

void apply_player_settings(Player& player, const bridge::Settings& settings) {
  // The pairs are applied in the order of the list.
  for (const auto& [name, value] : settings_pairs(settings, player.demuxer_default)) {
    set_player_property(player, name, value);
  }

  if (player.settings) {
    player::PlayerSettings& shared = *player.settings;
    exchange_switch(shared.dovi_enabled, settings.dolby_vision, "dolby-vision");
    // The event thread decides whether the shader runs; it looks again when woken.
    if (exchange_switch(shared.upscaling, settings.upscaling, "upscaling")) wake_events(player);
    // Each of these two switches wakes the thread for itself; a call that changes neither wakes it
    // only for the sound below.
    if (exchange_switch(shared.super_resolution, settings.super_resolution, "super-resolution")) wake_events(player);
  }

  const std::string sound = sound_text(settings.sound);
  // The text serves as the remembered value, so a profile with the same three fields is not logged
  // again. Only the log depends on this: the profile below is handed over each time.
  if (remember_property(player, "sound", sound)) LOG_INFO(player::kPlayerLogTarget, "set sound=" + sound);
  if (player.settings) {
    {
      // The inner block releases the mutex before the wake-up, so the event thread does not wake
      // just to wait for it.
      std::lock_guard lock(player.settings->sound_mutex);
      // Overwrites a profile not yet taken, so the latest one counts.
      player.settings->pending_sound = settings.sound;
    }
    wake_events(player);
  }
}

}  // namespace palomerine::core::embedded
