// secondary_lines.h: the line times of a text subtitle track the page follows
// and the embedded-subtitle index cannot serve. The lines request makes mpv
// decode that track as its hidden secondary subtitle; "mpv-events" reads the
// times of its lines in one of two ways, chosen by what the libmpv offers:
//
// - With "secondary-sub-delay" and the ".../ass-full" text: every change of
//   the secondary text gives the times of its "Dialogue: " lines, and once the
//   lines request's `scan_deadline` has passed, the secondary subtitle is
//   stepped ahead line by line (up to kMaxSecondarySteps), then set back, and
//   the reading comes again kSecondaryScanInterval later. Stepping needs no
//   playback, but it reaches only the lines whose packets mpv's demuxer
//   already holds: all that its cache holds of a stream, and for a local
//   file (no cache) about a second past the playing position. The rest of
//   such a file's lines come as they play.
// - Without them (mpv 0.35 and 0.36, where stepping the secondary subtitle
//   moves the user's own "sub-delay"), the lines are taken as they play: each
//   change of "secondary-sub-text" to a line gives "secondary-sub-start" to
//   "secondary-sub-end". Nothing is stepped.
//
// The ranges go through `collect_subtitle_lines`, under the state's mutex,
// which is never held while mpv is called.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "core/src/bridge/outbound_playback.h"

namespace palomerine::core::mpv {
struct MpvCompat;
}

namespace palomerine::core::embedded {

inline constexpr int kMaxSecondarySteps = 500;
inline constexpr std::chrono::seconds kSecondaryScanInterval{15};

// The secondary subtitle can be stepped on its own and its text read as ASS.
bool steps_secondary_subtitle(const mpv::MpvCompat& compat);

// The watched property whose changes carry the secondary subtitle's text.
std::string_view secondary_text_property(const mpv::MpvCompat& compat);

// "secondary-sub-delay" as read, in seconds; not known when unreadable.
struct SecondaryDelay {
  bool known = false;
  double seconds = 0;
};

// One step of the reading: the secondary delay after the step against the
// one before it (updated). False once the delay stops moving (no further
// line) or cannot be read twice in a row.
bool secondary_step_moved(SecondaryDelay& previous, SecondaryDelay current);

// The line that plays, from "secondary-sub-start" and "secondary-sub-end" in
// seconds, in whole milliseconds; nothing unless both are finite and the end
// lies after the start.
std::optional<bridge::TimeRange> playing_line_range(std::optional<double> start, std::optional<double> end);

}  // namespace palomerine::core::embedded
