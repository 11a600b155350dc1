// video_colour.h: the gamma and primaries of the video, read from libmpv as
// one value. Called on "mpv-events" (the "video-colour" event, upscaling's HDR
// check and the summary line).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/src/mpv/mpv_api.h"

namespace palomerine::core::embedded {

// The gamma and primaries of one parameters property; each nothing when
// unknown or empty.
struct ColourParams {
  std::optional<std::string> gamma;
  std::optional<std::string> primaries;
  bool operator==(const ColourParams&) const = default;
};

// The two under `params` ("video-params", "video-out-params", ...), read as
// one value: libmpv may change the video's parameters between two reads, so
// reading "<params>/gamma" and "<params>/primaries" apart can pair the old
// gamma with the new primaries. Nothing at all while no video is known.
ColourParams read_video_colour(const mpv::MpvApi& api, std::string_view params);

}  // namespace palomerine::core::embedded
