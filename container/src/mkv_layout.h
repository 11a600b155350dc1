// mkv_layout.h: open_mkv, which finds from the start of a Matroska file what
// a caller needs before it touches media data: the seek entries of the
// Segment, the timestamp scale and duration from Info, and the tracks.
//
// Made for remote files: one probe of the first 256 KiB, then only the few
// elements that lie outside it, each with at most two reads. Called by the
// embedded-subtitle index and the thumbnail engine on their own threads; the
// call has exclusive use of the Source. No logging: failures are returned.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/src/result.h"
#include "container/src/container_error.h"
#include "container/src/ebml.h"
#include "container/src/mkv_tracks.h"
#include "container/src/source.h"

namespace palomerine::container {

// Most files keep their SeekHead, Info and Tracks in the first 256 KiB, so
// opening them costs one read.
inline constexpr std::uint64_t kProbeBytes = 262'144;
inline constexpr std::uint64_t kDefaultTimestampScale = 1'000'000;

// Caps on what a file's own fields can make the reader fetch and hold. Real
// files stay far below them: Info and Tracks take kilobytes, a SeekHead that
// lists every Cluster of a long film some hundred kilobytes, and no muxer
// links more than a second SeekHead.
inline constexpr std::uint64_t kMaxHeadElementBytes = 16 << 20;  // Info, Tracks
inline constexpr std::uint64_t kMaxSeekHeadBytes = 4 << 20;
inline constexpr std::size_t kMaxSeekHeadLinks = 8;       // SeekHead entries naming a SeekHead
inline constexpr std::size_t kMaxSeekEntries = 65'536;    // further entries are dropped

struct SeekEntry {
  std::uint32_t id;
  std::uint64_t position;  // absolute file offset
};

struct MkvLayout {
  std::vector<MkvTrack> tracks;  // file order
  std::vector<SeekEntry> seeks;  // as found: the walk's SeekHeads, then linked ones
  // The first byte of the Segment's body; positions in the file count from it,
  // every position handed out here is already absolute.
  std::uint64_t segment_data_offset = 0;
  std::uint64_t timestamp_scale = kDefaultTimestampScale;  // nanoseconds per tick
  std::uint64_t duration_ms = 0;                           // 0 when Info gives none
  // The Timestamp of the first Cluster, in ticks, when the probe holds it: a
  // player's timeline starts there, where a file's timestamps need not.
  std::optional<std::uint64_t> first_cluster_timestamp;
};

// Errors: the source's; "malformed EBML header", "unsupported: not Matroska",
// "malformed segment", "malformed segment info", "malformed tracks", those of
// read_element for the elements fetched outside the probe, and "malformed
// seek head" for more than kMaxSeekHeadLinks links to SeekHeads.
base::Result<MkvLayout, ContainerError> open_mkv(Source& source);

// Appends the entries of a SeekHead body to `seeks`, SeekPosition made
// absolute (wrapping like the file's own arithmetic); Seeks lacking SeekID or
// SeekPosition are skipped. Never fails; stops at kMaxSeekEntries.
void read_seek_head(std::vector<SeekEntry>& seeks, ByteView body, std::uint64_t segment_data_offset);

}  // namespace palomerine::container
