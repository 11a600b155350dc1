// keyframes.h: a video's keyframe index and the bytes of one keyframe. The
// thumbnail engine builds the index of a Matroska file from its cue points
// (MP4 files get theirs from read_moov) and reads each wanted keyframe by
// byte ranges: an MP4 sample exactly, a Matroska block through its cluster,
// by the cue's relative position or by a scan of the cluster's start.
// Any thread; a read uses its Source exclusively for the call.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/src/result.h"
#include "container/src/container_error.h"
#include "container/src/ebml.h"
#include "container/src/keyframe.h"
#include "container/src/mkv_cues.h"
#include "container/src/mkv_timeline.h"
#include "container/src/source.h"
#include "container/src/track.h"

namespace palomerine::container {

// Below this relative position one read covers the cluster header and the
// keyframe; further in, the header and the block are read apart.
inline constexpr std::uint64_t kNearBlockBytes = 262'144;
// A Cluster's ID and the longest size field.
inline constexpr std::uint64_t kClusterHeaderBytes = 12;
// Without a relative position the keyframe is looked for in this much of
// its cluster's start, read once.
inline constexpr std::uint64_t kClusterScanBytes = 524'288;

// The index of `track_number` from cue points in file order: times in ms on
// the player's `timeline`, sorted stably by time, the first of each time
// kept. Error: "no index" when no cue point names the track.
base::Result<std::vector<KeyframeEntry>, ContainerError> mkv_keyframe_index(
    std::span<const CueEntry> cues, std::uint64_t track_number, const MkvTimeline& timeline);

// The length of the Cluster ID and size at the start of `bytes`. Error:
// "malformed cluster" for another ID or a field that does not fit.
base::Result<std::uint64_t, ContainerError> cluster_header_length(ByteView bytes);

// Where in `cluster` (bytes from the start of a Cluster whose header is
// `header_length` long) the block of `track_number` at `time_ms` on
// `timeline` starts: the first block of the track whose time + 1 ms is not
// below `time_ms`. Error: "unsupported: keyframe not near its cluster start"
// when the bytes end first.
base::Result<std::uint64_t, ContainerError> find_keyframe_block(ByteView cluster, std::uint64_t header_length,
                                                                std::uint64_t track_number,
                                                                const MkvTimeline& timeline,
                                                                std::uint64_t time_ms);

// The frame bytes of one keyframe: `size` bytes at `offset` when the entry
// knows its size; otherwise the block of `track` in the cluster at `offset`,
// read with about `size_estimate` bytes in one request. The frame carries the
// track's header-stripping bytes. Errors: the source's and the block
// reader's, "malformed cluster", "malformed sample" for a sample the file ends
// inside, "unsupported: keyframe not near its cluster start", and
// "unsupported: keyframe larger than 64 MiB".
base::Result<Bytes, ContainerError> read_keyframe(Source& source, const MkvTrack& track,
                                                  const KeyframeEntry& entry, const MkvTimeline& timeline,
                                                  std::uint64_t size_estimate);

}  // namespace palomerine::container
