// dialogue_ranges.h: the time ranges of the dialogue lines of raw ASS text, as
// libmpv gives the text of a secondary subtitle. The text may hold anything;
// a line that does not read is ignored, and every range is finite with its
// end after its start. Pure functions; "mpv-events".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/src/bridge/outbound_playback.h"

namespace palomerine::core::embedded {

// The ranges of the "Dialogue: " lines in line order (LF or CRLF endings),
// unsorted and unmerged.
std::vector<bridge::TimeRange> dialogue_ranges(std::string_view text);

// One line "Dialogue: layer,start,end,...": its range in whole milliseconds
// (halves away from zero), when both times read and the end lies after the
// start.
std::optional<bridge::TimeRange> parse_ass_dialogue(std::string_view line);

// "h:m:s" with three decimal numbers of any size (75 minutes included) as
// milliseconds; nothing for another shape, blanks, "inf", "nan" or a result
// that is not finite.
std::optional<double> parse_ass_time(std::string_view text);

}  // namespace palomerine::core::embedded
