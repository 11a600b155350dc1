// playing_summary.h: the one info line per file that says what plays and how
// ("playing video=hevc size=640x360 hwdec=no colour=pq/bt.2020 ..."), written
// by "mpv-events" when playback first begins. The texts are pure functions;
// the reading goes through the shared `MpvApi` on "mpv-events".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/src/mpv/mpv_api.h"

namespace palomerine::core::embedded {

struct PlayingSummary {
  std::string video_format;
  std::optional<std::string> width;
  std::optional<std::string> height;
  std::string hwdec;
  std::string colour;         // of the decoded video
  std::string output_colour;  // of what the video output makes of it
  std::string peak;
  std::string audio_codec;
  std::string channels;
  std::string duration;
};

// "H:MM:SS" of whole seconds (negatives as 0, beyond the 64-bit range the
// largest), "unknown" without a number.
std::string duration_text(std::optional<double> seconds);

// The line, " size=WxH" only with both sizes.
std::string playing_summary_text(const PlayingSummary& summary);

// Reads what the line shows. The size and duration always; the rest only
// when info lines are written (`details`), each "none" when unreadable. An
// older libmpv without "video-target-params" describes its output with
// "video-out-params", and knows no target peak.
PlayingSummary read_playing_summary(const mpv::MpvApi& api, bool details);

}  // namespace palomerine::core::embedded
