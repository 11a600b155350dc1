// mp4_subtitles.h: when the lines of each subtitle track of an MP4 file are on
// screen, from the tracks' timing tables alone. No sample is read: an empty
// sample (a cleared screen) is told from one that carries text by its size in
// the sample-size table. The embedded-subtitle index calls it on its own
// thread after reading the first 256 KiB of the file; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/src/result.h"
#include "container/src/mp4_box.h"
#include "container/src/source.h"

namespace palomerine::container {

// One line on screen, in milliseconds from the start of the presentation.
struct SubtitleLine {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;

  bool operator==(const SubtitleLine&) const = default;
};
using SubtitleLines = std::vector<SubtitleLine>;

// No real file has this many subtitle samples in all its tracks together; a
// track whose tables take the count past it is treated as damaged, so that
// forged counts, in one track or repeated over many, cannot keep the reader
// busy or make its lists grow without bound.
inline constexpr std::uint64_t kMaxSubtitleSamples = 1 << 20;

// One list per subtitle track (handler "text", "sbtl", "subt" or "subp", not
// a chapter track), in moov order. Damaged or missing tables of one track give
// it an empty list. Errors: those of find_moov and "unsupported: fragmented
// MP4" for a moov holding "mvex".
base::Result<std::vector<SubtitleLines>, ContainerError> read_mp4_subtitle_lines(Source& source);

// The same over the body of a moov box.
base::Result<std::vector<SubtitleLines>, ContainerError> mp4_subtitle_lines(ByteView moov);

}  // namespace palomerine::container
