// secondary_lines_test.cpp: the rules of reading the followed track's lines
// from mpv's secondary subtitle.
#include "core/src/embedded/subtitles/secondary_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/src/mpv/mpv_compat.h"

namespace palomerine::core::embedded {
namespace {

TEST(SecondaryLines, TheWayOfReadingFollowsTheLibmpv) {
  const struct {
    bool delay, ass_full, steps;
    const char* property;
  } kCases[] = {
      {true, true, true, "secondary-sub-text/ass-full"},
      {false, false, false, "secondary-sub-text"},  // mpv 0.35
      {true, false, false, "secondary-sub-text"},   // a delay of its own, but no ASS text to read
      {false, true, false, "secondary-sub-text/ass-full"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.property);
    mpv::MpvCompat compat;
    compat.secondary_sub_delay = c.delay;
    compat.sub_text_ass_full = c.ass_full;
    EXPECT_EQ(steps_secondary_subtitle(compat), c.steps);
    EXPECT_EQ(secondary_text_property(compat), c.property);
  }
}

TEST(SecondaryLines, SteppingEndsWhenTheDelayStopsMovingOrTwiceCannotBeRead) {
  const SecondaryDelay none{};
  const auto at = [](double seconds) { return SecondaryDelay{true, seconds}; };
  const struct {
    const char* name;
    SecondaryDelay previous, current;
    bool moved;
    SecondaryDelay after;
  } kCases[] = {
      {"moved", at(0), at(-1.5), true, at(-1.5)},
      {"last line: no further step", at(-3), at(-3), false, at(-3)},
      {"unreadable once", at(-3), none, true, none},
      {"unreadable twice", none, none, false, none},
      {"readable again", none, at(-4), true, at(-4)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SecondaryDelay previous = c.previous;
    EXPECT_EQ(secondary_step_moved(previous, c.current), c.moved);
    EXPECT_EQ(previous.known, c.after.known);
    if (c.after.known) {
      EXPECT_EQ(previous.seconds, c.after.seconds);
    }
  }
}

TEST(SecondaryLines, ThePlayingLineInWholeMilliseconds) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::optional<double> start, end;
    std::optional<bridge::TimeRange> range;
  } kCases[] = {
      {"a line", 0.5, 1.5, bridge::TimeRange{500, 1500}},
      {"rounded", 2.0004, 3.2496, bridge::TimeRange{2000, 3250}},
      {"no end", 0.5, std::nullopt, std::nullopt},
      {"no start", std::nullopt, 1.5, std::nullopt},
      {"end before start", 2, 1, std::nullopt},
      {"empty", 2, 2, std::nullopt},
      {"infinite end", 0, inf, std::nullopt},
      {"not a number", std::nan(""), 1, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<bridge::TimeRange> range = playing_line_range(c.start, c.end);
    ASSERT_EQ(range.has_value(), c.range.has_value());
    if (range) {
      EXPECT_EQ(range->start_ms, c.range->start_ms);
      EXPECT_EQ(range->end_ms, c.range->end_ms);
    }
  }
}

}  // namespace
}  // namespace palomerine::core::embedded
