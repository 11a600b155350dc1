// sound_filters.h: the sound profile inside mpv. `SoundState` mirrors what the
// player installed in mpv's audio filters; `apply_sound` brings them in line
// with a profile and the audio that plays. Only "mpv-events" calls these (it
// owns the state and calls libmpv directly); the request thread never touches
// the "af" chain.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/bridge/records_settings.h"
#include "core/src/sound/sound_chain.h"

namespace palomerine::core::mpv {
class MpvApi;
}

namespace palomerine::core::sound {

inline constexpr std::string_view kSoundLogTarget = "palomerine_desktop_core::sound";

struct SoundState {
  std::optional<SoundLayout> layout;  // the audio that plays; none while unknown or passed through
  std::optional<std::string> chain;   // installed under kSoundLabel, as mpv accepted it
  bool ac3_active = false;            // kAc3Encoder is installed
  bool ac3_refused = false;           // the output refused AC-3 for this file
  // "audio-spdif" as its last change reported it; none before the first.
  // Decisions follow the reported list, not a fresh read: libmpv reports a
  // change only when the value differs from the one it last reported, so a
  // list read between two quick settings ("" then "ac3" again) would leave
  // the encoder off with no change to come.
  std::optional<std::vector<std::string>> spdif_codecs;
};

// The state's reported list; until one was reported, the codecs mpv passes
// through to the output as "audio-spdif" reads now (none when unreadable).
std::vector<std::string> spdif_codecs(const SoundState& state, const mpv::MpvApi& api);

// Replaces the chain when the wanted one differs (the old one removed first),
// then adds or removes the encoder when wanted differs from installed. A
// failed command leaves the state so that the next call tries again.
void apply_sound(SoundState& state, const mpv::MpvApi& api, const bridge::Sound& sound);

// The output refused AC-3 for this file: warns, and the encoder goes until the
// next file.
void refuse_ac3(SoundState& state, const mpv::MpvApi& api, const bridge::Sound& sound);

}  // namespace palomerine::core::sound
