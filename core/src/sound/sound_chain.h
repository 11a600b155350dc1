// sound_chain.h: what a sound profile asks of mpv's audio filters for the
// audio that plays: the lavfi chain under "@palomerine-sound" (dialogue boost
// on the centre channel, night mode, a limiter behind them) and whether the
// AC-3 encoder "@palomerine-ac3" belongs behind it. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/bridge/records_settings.h"

namespace palomerine::core::sound {

inline constexpr std::string_view kSoundLabel = "@palomerine-sound";
inline constexpr std::string_view kAc3Label = "@palomerine-ac3";
inline constexpr std::string_view kAc3Encoder = "@palomerine-ac3:lavcac3enc";

// The audio that plays as the chain sees it: its channel layout text and
// channel count. None while nothing is known or the audio passes undecoded.
struct SoundLayout {
  std::string layout;
  std::uint64_t channel_count = 0;

  bool operator==(const SoundLayout&) const = default;
};

// The chain for `sound` over `layout`: "lavfi=[" + filters + "]", or none when
// no filter is wanted (no layout, or nothing to do for it).
std::optional<std::string> wanted_chain(const std::optional<SoundLayout>& layout, const bridge::Sound& sound);

// Whether the AC-3 encoder belongs behind the chain: asked for, three or more
// channels, not refused by the output for this file, and "ac3" among the
// codecs mpv passes through to the output.
bool wants_ac3(const std::optional<SoundLayout>& layout, const bridge::Sound& sound, bool refused,
               const std::vector<std::string>& spdif_codecs);

// "audio-spdif" split at every ",", in order, untrimmed.
std::vector<std::string> split_spdif_codecs(std::string_view text);

}  // namespace palomerine::core::sound
