// records_settings.h: `Settings`, the body of "player-settings", with its sound
// part `Sound`. Read by the bridge; owned by the embedded player once applied.
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/src/result.h"
#include "core/src/bridge/row_words.h"

namespace palomerine::base {
struct JsonValue;
}

namespace palomerine::core::bridge {

struct Sound {
  std::uint8_t dialogue_boost = 0;  // dB of gain on the centre channel; 0 is off
  bool night_mode = false;
  bool ac3_encode = false;

  bool operator==(const Sound&) const = default;
};

constexpr auto json_rows(base::JsonOf<Sound>) {
  return json_table<Sound>("struct Sound", kObjectOrArray,
                           json_field<&Sound::dialogue_boost>("dialogueBoost", kDefault),
                           json_field<&Sound::night_mode>("nightMode", kDefault),
                           json_field<&Sound::ac3_encode>("ac3Encode", kDefault));
}

struct Settings {
  bool hardware_decoding = false;
  std::string audio_channels;           // "stereo", "5.1", "7.1"; anything else means automatic
  std::vector<std::string> passthrough;  // codecs passed through undecoded
  double audio_delay_ms = 0.0;
  std::optional<std::string> audio_device;  // none leaves the device as it is
  bool dolby_vision = true;
  bool upscaling = false;
  bool super_resolution = false;
  std::uint64_t cache_mb = 0;  // millions of bytes; 0 keeps the size chosen at start-up
  Sound sound;

  bool operator==(const Settings&) const = default;
};

// The `Sound` keys are looked for among the rest only once the `Settings` keys are complete.
constexpr auto json_rows(base::JsonOf<Settings>) {
  return json_table<Settings>("struct Settings", kObjectOrArray,
                              json_field<&Settings::hardware_decoding>("hardwareDecoding", kRequired),
                              json_field<&Settings::audio_channels>("audioChannels", kRequired),
                              json_field<&Settings::passthrough>("passthrough", kDefault),
                              json_field<&Settings::audio_delay_ms>("audioDelayMs", kDefault),
                              json_field<&Settings::audio_device>("audioDevice", kOptional),
                              json_field<&Settings::dolby_vision>("dolbyVision", kDefault),
                              json_field<&Settings::upscaling>("upscaling", kDefault),
                              json_field<&Settings::super_resolution>("superResolution", kDefault),
                              json_field<&Settings::cache_mb>("cacheMb", kDefault),
                              json_flatten<&Settings::sound>());
}

}  // namespace palomerine::core::bridge
