// secondary_lines.cpp: reading the followed track's lines from mpv's
// secondary subtitle on "mpv-events".
#include "core/src/embedded/subtitles/secondary_lines.h"

#include <array>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "base/src/log.h"
#include "core/src/embedded/event_loop.h"
#include "core/src/embedded/subtitles/dialogue_ranges.h"
#include "core/src/embedded/subtitles/subtitle_index.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/player_log.h"

namespace palomerine::core::embedded {
namespace {

using Ranges = std::vector<bridge::TimeRange>;
using Clock = std::chrono::steady_clock;

std::optional<double> read_number(const mpv::MpvApi& api, std::string_view name) {
  const std::optional<base::JsonValue> value = mpv::mpv_get_property(api, name, mpv::PropertyKind::Double);
  // A property that cannot be read and a value of another kind both end up as nothing.
  const double* number = value ? std::get_if<double>(&value->value) : nullptr;
  return number ? std::optional<double>(*number) : std::nullopt;
}

SecondaryDelay read_delay(const mpv::MpvApi& api) {
  const std::optional<double> seconds = read_number(api, "secondary-sub-delay");
  // An unreadable delay must stay distinct from a delay of 0, which is an ordinary value here.
  return seconds ? SecondaryDelay{true, *seconds} : SecondaryDelay{};
}

// Hands the ranges to the collector and its event, if any, to the page. After
// a stepped reading the next one is due later while a track is followed;
// once none is, nothing arms it again.
void collect(const EventLoop& loop, const Ranges& ranges, bool rearm) {
  // Declared outside the locked block so that the event is sent after the mutex is released.
  std::optional<bridge::Outbound> event;
  {
    SubtitleIndexState& state = *loop.start.subtitle_index;
    std::lock_guard lock(state.mutex);
    SubtitleIndexFields& fields = state.fields;
    if (rearm) {
      fields.scan_deadline.reset();
      if (fields.lines_track) fields.scan_deadline = Clock::now() + kSecondaryScanInterval;
    }
    event = collect_subtitle_lines(fields, ranges);
  }
  if (event) loop.send(std::move(*event));
}

bool reading_due(const EventLoop& loop) {
  SubtitleIndexState& state = *loop.start.subtitle_index;
  std::lock_guard lock(state.mutex);
  // No deadline means no reading is due.
  return state.fields.scan_deadline && *state.fields.scan_deadline <= Clock::now();
}

// Steps the secondary subtitle ahead, gathering the lines it passes.
Ranges step_through_lines(const mpv::MpvApi& api) {
  static const std::array<std::string, 4> kStep = {"no-osd", "sub-step", "1", "secondary"};
  Ranges ranges;
  // Read before the first step, so that step already has a delay to be compared with.
  SecondaryDelay previous = read_delay(api);
  for (int step = 0; step < kMaxSecondarySteps; ++step) {
    if (mpv::mpv_run_command(api, kStep)) break;  // no secondary subtitle, nothing loaded
    // Tested before the text is read: when the delay has not moved, the step found no further
    // line, and the text would be that of a line already gathered.
    if (!secondary_step_moved(previous, read_delay(api))) break;
    const std::optional<base::JsonValue> text =
        mpv::mpv_get_property(api, "secondary-sub-text/ass-full", mpv::PropertyKind::String);
    // A step whose text cannot be read adds nothing, but the stepping goes on.
    if (text && text->as_string()) {
      for (const bridge::TimeRange& range : dialogue_ranges(*text->as_string())) ranges.push_back(range);
    }
  }
  return ranges;
}

}  // namespace

bool steps_secondary_subtitle(const mpv::MpvCompat& compat) {
  // Both are needed: the delay shows whether a step moved and is what gets set back, and the ASS
  // text carries the times of the lines passed.
  return compat.secondary_sub_delay && compat.sub_text_ass_full;
}

std::string_view secondary_text_property(const mpv::MpvCompat& compat) {
  // take_secondary_text chooses how to read the value by the same flag, so the two must change
  // together.
  return compat.sub_text_ass_full ? "secondary-sub-text/ass-full" : "secondary-sub-text";
}

bool secondary_step_moved(SecondaryDelay& previous, SecondaryDelay current) {
  if (!current.known) {
    if (!previous.known) return false;
    previous.known = false;
    return true;
  }
  if (previous.known && previous.seconds == current.seconds) return false;
  previous = current;
  return true;
}

std::optional<bridge::TimeRange> playing_line_range(std::optional<double> start, std::optional<double> end) {
  if (!start || !end || !std::isfinite(*start) || !std::isfinite(*end) || !(*end > *start)) return std::nullopt;
  // 1.25 s to 3.5 s becomes 1250 to 3500.
  return bridge::TimeRange{std::round(*start * 1000), std::round(*end * 1000)};
}

void take_secondary_text(EventLoop& loop, const base::JsonValue& value) {
  const std::string* text = value.as_string();
  const mpv::MpvApi& api = *loop.start.api;
  Ranges ranges;
  if (api.compat().sub_text_ass_full) {
    if (text) ranges = dialogue_ranges(*text);
  } else if (text && !text->empty()) {
    // The plain text of the line that plays; its times come beside it.
    const std::optional<bridge::TimeRange> line =
        playing_line_range(read_number(api, "secondary-sub-start"), read_number(api, "secondary-sub-end"));
    if (line) ranges.push_back(*line);
  }
  // The false leaves the scan deadline alone: lines that arrive by playing do not put off the next
  // stepped reading.
  if (!ranges.empty()) collect(loop, ranges, false);
}

void take_primary_text(EventLoop& loop, const base::JsonValue& value) {
  const std::string* text = value.as_string();
  // Without the primary_sid test, an unset id could equal an unset lines_track below and pass for
  // the followed track.
  if (!text || text->empty() || !loop.primary_sid) return;
  {
    SubtitleIndexState& state = *loop.start.subtitle_index;
    std::lock_guard lock(state.mutex);
    // Lines of the primary subtitle count only when it is the followed track. The lock covers just
    // this comparison and is released before mpv is asked for the times; collect takes it again.
    if (state.fields.lines_track != loop.primary_sid) return;
  }
  const mpv::MpvApi& api = *loop.start.api;
  if (auto line = playing_line_range(read_number(api, "sub-start"), read_number(api, "sub-end"))) {
    collect(loop, {*line}, false);
  }
}

void read_secondary_lines(EventLoop& loop) {
  const mpv::MpvApi& api = *loop.start.api;
  // The compatibility test comes first, so a libmpv that cannot step never takes the mutex here.
  if (!steps_secondary_subtitle(api.compat()) || !reading_due(loop)) return;
  const Ranges ranges = step_through_lines(api);
  // The stepping has moved the delay, so it goes back to 0 before the ranges are handed on. A
  // failure is only logged, and the lines gathered are still used.
  if (base::Failure failure = mpv::mpv_set_property(api, "secondary-sub-delay", "0")) {
    LOG_WARN(player::kPlayerLogTarget, "mpv secondary-sub-delay=0: " + *failure);
  }
  // Called even when no line was found, unlike in the text handlers, because this call also moves
  // the deadline on. Otherwise the past deadline would make every later call step again.
  collect(loop, ranges, true);
}

}  // namespace palomerine::core::embedded
