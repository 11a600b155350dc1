// mkv_cues.h: the cue index of an opened Matroska file as a flat list, and
// the frame of one block of a known track at a known position.
//
// The embedded-subtitle index takes subtitle line times from the cues; the
// thumbnail engine turns the video track's cues into its keyframe index and
// reads each keyframe with read_mkv_block. Cue times stay in timestamp ticks
// (see MkvLayout::timestamp_scale). Each call runs on the caller's thread with
// exclusive use of the Source.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/src/result.h"
#include "container/src/container_error.h"
#include "container/src/mkv_layout.h"
#include "container/src/mkv_tracks.h"
#include "container/src/source.h"

namespace palomerine::container {

// Caps on what a file's fields can make these readers fetch and hold. The
// Cues of a long film with a cue per second take a few MiB; a frame of a 4K
// intra picture a few.
inline constexpr std::uint64_t kMaxCuesBytes = 32 << 20;
inline constexpr std::size_t kMaxCueEntries = 1 << 20;  // further entries are dropped
inline constexpr std::uint64_t kMaxBlockBytes = 64 << 20;

// One CueTrackPositions of a CuePoint.
struct CueEntry {
  std::optional<std::uint64_t> relative_position{};  // of the block inside its Cluster's body
  std::optional<std::uint64_t> duration{};           // ticks
  std::uint64_t time = 0;                            // ticks; 0 when the CuePoint has none
  std::uint64_t track = 0;                           // as MkvTrack::number
  std::uint64_t cluster_position = 0;                // absolute file offset of the Cluster
};

// The entries of the Cues listed in the seek entries, in file order, neither
// sorted nor merged. Errors: "no index" without a Cues seek entry (a Cues
// element that no SeekHead lists is not looked for), the source's, and those
// of read_element. Damage inside the Cues ends the list without an error.
base::Result<std::vector<CueEntry>, ContainerError> read_mkv_cues(const MkvLayout& layout, Source& source);

// The frame of the SimpleBlock or BlockGroup whose header starts at
// `position` in `buffer`, whose first byte lies at absolute `buffer_offset`:
// the track's header_strip followed by the block's frame data. A block that
// runs past the buffer costs one read of the missing bytes, appended in place.
// Errors: the source's; "malformed block header", "malformed block group",
// "malformed block" (also for a block the file ends inside), "malformed block
// of another track", "unsupported: laced video block", "unsupported:
// unknown-size element" and "unsupported: element larger than 64 MiB".
base::Result<Bytes, ContainerError> read_mkv_block(const MkvTrack& track, Source& source,
                                                   std::uint64_t buffer_offset, Bytes buffer,
                                                   std::uint64_t position);

}  // namespace palomerine::container
