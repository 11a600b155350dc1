// mp4_sample_entry.h: the first sample description of an MP4 video track as a
// track record: codec id by the entry's type, codec configuration, picture
// size, colour description, pixel aspect and Dolby Vision configuration.
// Used by read_moov; any thread.
#pragma once

#include <cstdint>

#include "base/src/result.h"
#include "container/src/container_error.h"
#include "container/src/mp4_box.h"
#include "container/src/track.h"

namespace palomerine::container {

// The track described by the stsd body's first entry, numbered `track_id`.
// Errors: "malformed sample tables" when the entry's header does not fit,
// "unsupported: video codec {type}" for a type this reader does not know.
base::Result<MkvTrack, ContainerError> read_sample_entry(ByteView stsd, std::uint32_t track_id);

}  // namespace palomerine::container
