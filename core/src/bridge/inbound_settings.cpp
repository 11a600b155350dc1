// inbound_settings.cpp: the keys of "player-settings": `Settings`, read flat
// from the request, and its `Sound`, whose keys are looked for among the rest
// only once the `Settings` keys are complete.
#include "base/src/json_decode.h"
#include "core/src/bridge/inbound_bodies.h"

namespace palomerine::core::bridge {
namespace {

// All three keys have defaults, so a request that mentions none of them still reads. This matters
// because the keys stand among those of Settings, with no object of their own whose absence could
// be noticed.
constexpr JsonField<Sound> kSound[] = {
    json_field<&Sound::dialogue_boost>("dialogueBoost", kDefault),
    json_field<&Sound::night_mode>("nightMode", kDefault),
    json_field<&Sound::ac3_encode>("ac3Encode", kDefault),
};

// Only the first two keys are required. If "audioChannels" is missing, that is reported before the
// Sound keys are looked at, because the flat record comes last. A new key here must not share a
// name with a Sound key, as both are taken from the same object.
constexpr JsonField<Settings> kSettings[] = {
    json_field<&Settings::hardware_decoding>("hardwareDecoding", kRequired),
    json_field<&Settings::audio_channels>("audioChannels", kRequired),
    json_field<&Settings::passthrough>("passthrough", kDefault),
    json_field<&Settings::audio_delay_ms>("audioDelayMs", kDefault),
    json_field<&Settings::audio_device>("audioDevice", kOptional),
    json_field<&Settings::dolby_vision>("dolbyVision", kDefault),
    json_field<&Settings::upscaling>("upscaling", kDefault),
    json_field<&Settings::super_resolution>("superResolution", kDefault),
    json_field<&Settings::cache_mb>("cacheMb", kDefault),
    base::json_flatten<&Settings::sound>(),
};

// Flat twice over: the request hands its object to Settings, which hands it on to Sound, so
// "nightMode" stands right beside "type" in the message.
constexpr JsonField<Inbound::PlayerSettings> kPlayerSettings[] = {
    base::json_flatten<&Inbound::PlayerSettings::settings>(),
};

}  // namespace

Failure decode_json_value(const JsonValue& value, Sound& out) {
  return base::decode_json_record(value, out, {"struct Sound", kSound});
}

Failure decode_json_value(const JsonValue& value, Settings& out) {
  return base::decode_json_record(value, out, {"struct Settings", kSettings});
}

// Reads settings that stand apart from a request, by the same table, so the same keys are required
// and "type" is not needed. A failure returns the error text alone, never half-read settings.
base::Result<Settings, std::string> deserialize_player_settings(const JsonValue& fields) {
  Settings settings;
  if (Failure failure = decode_json_value(fields, settings)) return base::unexpected(std::move(*failure));
  return settings;
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerSettings& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerSettings", kPlayerSettings});
}

}  // namespace palomerine::core::bridge
