// "player-settings": `Settings` read flat, then its `Sound`.
#include "core/tests/inbound_cases.h"

namespace palomerine::core::bridge {
namespace {

// The object is left open, without its closing brace, so that a case can add members to it or
// close it at once. Besides the type it holds just the two keys a player-settings message can't do
// without, hardwareDecoding and audioChannels; the cases that drop them are refused with "missing
// field".
constexpr std::string_view kLeast = R"({"type":"player-settings","hardwareDecoding":false,"audioChannels":"auto")";

// `more` must be empty or begin with a comma, since it follows straight after "auto". For example,
// `,"cacheMb":-1` gives `..."audioChannels":"auto","cacheMb":-1}`.
std::string settings_with(std::string_view more) { return std::string(kLeast) + std::string(more) + "}"; }

// The request that kLeast reads as. hardware_decoding isn't set here, so the default in Settings
// has to equal the false written in kLeast; a changed default would make the smallest case fail.
Inbound::PlayerSettings least() {
  Settings settings;
  settings.audio_channels = "auto";
  return Inbound::PlayerSettings{settings};
}

TEST(InboundSettings, PlayerSettings) {
  // Mirrors the JSON of the "every key" case value by value, so a new setting needs a line in both
  // places. The delay is sent as the integer -250 but read as an f64, and the Sound values come
  // from keys that lie flat beside the settings' own.
  Settings full;
  full.hardware_decoding = true;
  full.audio_channels = "5.1(side)";
  full.passthrough = {"ac3", "dts"};
  full.audio_delay_ms = -250;
  full.audio_device = "pulse/x";
  full.dolby_vision = false;
  full.upscaling = true;
  full.super_resolution = true;
  full.cache_mb = 512;
  full.sound = Sound{12, true, true};
  // Left equal to least(): a null audioDevice must give the same request as a message without that
  // key.
  auto device_none = least();
  auto big_cache = least();
  // UINT64_MAX is 18446744073709551615. A double can't hold it and would round it up to 2^64, so
  // this passes only if the integer is kept exact on its way from the text to the field.
  big_cache.settings.cache_mb = UINT64_MAX;

  // The refused cases fix which fault wins as well as its wording. With dialogueBoost 256 and no
  // other key, the error is the missing hardwareDecoding, because sound is read after the
  // settings. A boost of 256 or -1 is an integer outside 0 to 255, hence "invalid value", while
  // 6.5 is an "invalid type", as is 512.0 for the cache although its value is whole.
  const InboundCase kCases[] = {
      reads("smallest", std::string(kLeast) + "}", least()),
      reads("every key, unknown ones skipped",
            R"j({"type":"player-settings","hardwareDecoding":true,"audioChannels":"5.1(side)",
              "passthrough":["ac3","dts"],"audioDelayMs":-250,"audioDevice":"pulse/x","dolbyVision":false,
              "upscaling":true,"superResolution":true,"cacheMb":512,"dialogueBoost":12,"nightMode":true,
              "ac3Encode":true,"external":true,"volume":1})j",
            Inbound::PlayerSettings{full}),
      reads("audio device null", settings_with(R"(,"audioDevice":null)"), device_none),
      reads("largest cache", settings_with(R"(,"cacheMb":18446744073709551615)"), big_cache),
      refused("nothing", R"({"type":"player-settings"})", "missing field `hardwareDecoding`"),
      refused("no channels", R"({"type":"player-settings","hardwareDecoding":true})", "missing field `audioChannels`"),
      refused("sound faults wait for the settings' missing keys", R"({"type":"player-settings","dialogueBoost":256})",
              "missing field `hardwareDecoding`"),
      refused("dolbyVision null", settings_with(R"(,"dolbyVision":null)"), "invalid type: null, expected a boolean"),
      refused("cache with a fraction", settings_with(R"(,"cacheMb":512.0)"),
              "invalid type: floating point `512.0`, expected u64"),
      refused("cache negative", settings_with(R"(,"cacheMb":-1)"), "invalid value: integer `-1`, expected u64"),
      refused("boost 256", settings_with(R"(,"dialogueBoost":256)"), "invalid value: integer `256`, expected u8"),
      refused("boost -1", settings_with(R"(,"dialogueBoost":-1)"), "invalid value: integer `-1`, expected u8"),
      refused("boost 6.5", settings_with(R"(,"dialogueBoost":6.5)"), "invalid type: floating point `6.5`, expected u8"),
      refused("nightMode twice", settings_with(R"(,"nightMode":true,"nightMode":true)"), "duplicate field `nightMode`"),
      refused("upscaling twice", settings_with(R"(,"upscaling":true,"upscaling":false)"), "duplicate field `upscaling`"),
      refused("settings fault before an earlier sound fault", settings_with(R"(,"nightMode":1,"upscaling":1)"),
              "invalid type: integer `1`, expected a boolean"),
      refused("passthrough item", settings_with(R"(,"passthrough":["ac3",null])"),
              "invalid type: null, expected a string"),
      refused("delay a string", settings_with(R"(,"audioDelayMs":"-250")"),
              "invalid type: string \"-250\", expected f64"),
  };
  expect_cases(kCases);

  // Sound's keys are found after the settings' own, whatever their order.
  auto read = read_inbound(R"({"ac3Encode":true,"type":"player-settings","hardwareDecoding":true,"audioChannels":"7.1"})");
  ASSERT_TRUE(read.has_value());
  // ac3Encode stands even before "type" in this message, so its value has to be kept until the
  // settings have been read.
  EXPECT_TRUE(std::get<Inbound::PlayerSettings>(read.value().value).settings.sound.ac3_encode);
}

}  // namespace
}  // namespace palomerine::core::bridge
