// subtitle_cue_lines.h: line times of a Matroska subtitle track from the cue
// points of the file, without reading a block: text tracks end each line at
// its duration or the next cue point; picture tracks (PGS) pair the cue
// points that show a picture with those that clear it. Pure functions; the
// "subtitle-index" thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/src/mkv_cues.h"
#include "container/src/mkv_timeline.h"
#include "container/src/mp4_subtitles.h"

namespace palomerine::core::embedded {

struct CuePoint {
  std::uint64_t start_ms = 0;
  std::optional<std::uint64_t> duration_ms;
};

// The cue points of track `number` in milliseconds on the player's
// `timeline` (a cue before its start counts as at 0); sorted by start
// (stable), the first of each run of equal starts kept.
std::vector<CuePoint> track_cue_points(std::span<const container::CueEntry> cues, std::uint64_t number,
                                       const container::MkvTimeline& timeline);

// A line per cue point: to its duration's end, else 4 s or the next cue point
// when that comes earlier; a line that would not end after its start is left out.
container::SubtitleLines text_cue_lines(std::span<const CuePoint> points);

// The lines of a picture subtitle track ("S_HDMV/PGS").
container::SubtitleLines bitmap_cue_lines(std::span<const CuePoint> points);

}  // namespace palomerine::core::embedded
