// mkv_timeline.h: where the times of a Matroska file fall on a player's
// timeline. A player counts a file's time from its first timestamp, the
// first Cluster's, not from the 0 its ticks count from: a cut of a broadcast
// whose timestamps start at 5 s plays from 0. The embedded-subtitle index and
// the thumbnail engine's keyframe index put their times there, so that the
// page asks and is answered on the timeline it plays. Pure functions; any
// thread.
#pragma once

#include <cstdint>
#include <span>

#include "container/src/mkv_cues.h"
#include "container/src/mkv_layout.h"

namespace palomerine::container {

struct MkvTimeline {
  std::uint64_t timestamp_scale = kDefaultTimestampScale;  // nanoseconds per tick
  std::uint64_t first_ticks = 0;  // the file's first timestamp: the timeline's 0
};

// The timeline of an opened file: from the first Cluster's timestamp, else
// (a Cluster beyond the probe) the earliest cue point's, else from 0.
MkvTimeline mkv_timeline(const MkvLayout& layout, std::span<const CueEntry> cues);

// A time of the file in ticks (a block's may lie below 0 or past 2^64 - 1)
// as milliseconds on the timeline: a time before its start counts as 0, and
// one beyond what milliseconds hold saturates.
std::uint64_t timeline_ms(const MkvTimeline& timeline, __int128 ticks);

// A length of `ticks` in milliseconds, saturated.
std::uint64_t ticks_to_ms(std::uint64_t ticks, std::uint64_t timestamp_scale);

}  // namespace palomerine::container
