// video_colour.h: the gamma and primaries of the video, read from libmpv as
// one pair. Called on "mpv-events" (the "video-colour" event, upscaling's HDR
// check and the summary line).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/src/mpv/mpv_api.h"

namespace palomerine::core::embedded {

// Gamma first, primaries second; each nothing when unknown or empty.
using VideoColour = std::pair<std::optional<std::string>, std::optional<std::string>>;

// The pair under `params` ("video-params", "video-out-params", ...), read as
// one value: libmpv may change the video's parameters between two reads, so
// reading "<params>/gamma" and "<params>/primaries" apart can pair the old
// gamma with the new primaries. Nothing at all while no video is known.
VideoColour read_video_colour(const mpv::MpvApi& api, std::string_view params);

}  // namespace palomerine::core::embedded
