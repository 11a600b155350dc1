// codec_setup.h: the codec set-up of a video track: which decoder it needs,
// the parameter sets put in front of every keyframe so each decodes on its
// own, and the NAL length width that the fetch workers turn into start codes.
// Called by "thumbnails-open" and the probe tool; pure; any thread.
#pragma once

#include <span>

#include "base/src/result.h"
#include "container/src/track.h"
#include "thumbs/src/opened_video.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

// By the exact codec id. Errors: "decode: codec {id}" for an id no decoder
// serves, "decode: short avcC", "decode: short hvcC".
base::Result<CodecSetup, ThumbsError> make_codec_setup(const container::MkvTrack& track);

// Appends 00 00 00 01 and `unit`.
void append_annexb_unit(Bytes& out, std::span<const std::uint8_t> unit);

}  // namespace palomerine::thumbs
