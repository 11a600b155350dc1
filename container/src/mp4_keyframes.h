// mp4_keyframes.h: the walk over a video track's samples, chunk by chunk, that
// gives each keyframe its time, byte offset and size. Used by read_moov; any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/src/result.h"
#include "container/src/container_error.h"
#include "container/src/keyframe.h"
#include "container/src/mp4_box.h"
#include "container/src/mp4_tables.h"

namespace palomerine::container {

// A walk visits at most this many samples: over nine hours at 120 frames a
// second. The count field of a table can claim four billion samples while the
// tables behind it take a few bytes, and each sample costs time.
constexpr std::uint64_t kMaxSamples = 1 << 22;
// Every sample of an intra-only track is a keyframe; this bounds the index's
// memory at about 50 MiB.
constexpr std::size_t kMaxKeyframes = 1 << 20;

// The tables of one track, the lists read and the run tables borrowed.
struct SampleTables {
  std::uint64_t timescale = 0;  // units per second, not 0
  std::uint64_t shift = 0;      // units by which presentation times come earlier (an edit list's)
  std::uint32_t sample_size = 0;  // stsz: one size for all, or 0 for a size per sample
  std::uint32_t sample_count = 0;
  ByteView stsz;  // body; per-sample sizes from offset 12
  std::vector<std::uint64_t> chunk_offsets;
  std::vector<StscEntry> stsc;
  ByteView stts;
  std::optional<ByteView> ctts;
  std::optional<std::vector<std::uint32_t>> sync;  // absent: every sample is a keyframe
};

struct SampleWalk {
  std::vector<KeyframeEntry> keyframes;  // in decode order
  std::uint64_t decode_end = 0;          // the decode time after the last sample
};

// Errors: "malformed sample tables" (runs or sizes missing, offsets that
// overflow), "unsupported: more than N samples|keyframes".
base::Result<SampleWalk, ContainerError> walk_samples(const SampleTables& tables);

// `units` of 1/`timescale` s (timescale not 0) in milliseconds, rounded down
// and saturated rather than wrapped.
std::uint64_t units_to_ms(std::uint64_t units, std::uint64_t timescale);

// Sorts by time, keeping decode order among equal times, and keeps only the
// first entry of each time.
void sort_keyframes(std::vector<KeyframeEntry>& keyframes);

}  // namespace palomerine::container
