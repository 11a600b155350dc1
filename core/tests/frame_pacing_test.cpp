// frame_pacing_test.cpp: when the next video frame is drawn.
#include "core/src/render/frame_pacing.h"

#include <gtest/gtest.h>

#include <mpv/render.h>

#include <cstdint>
#include <limits>

namespace palomerine::core::render {
namespace {

constexpr std::uint64_t kPresent = MPV_RENDER_FRAME_INFO_PRESENT;
constexpr std::uint64_t kRedraw = MPV_RENDER_FRAME_INFO_REDRAW | MPV_RENDER_FRAME_INFO_PRESENT;
constexpr std::int64_t k60Hz = 16'667;
constexpr RedrawPlan kNow{RedrawPlan::When::Now, 0};

RedrawPlan later(std::uint32_t ms) { return {RedrawPlan::When::Later, ms}; }

TEST(FramePacing, AFrameIsDrawnOneRefreshAndTwoMillisecondsBeforeItsTime) {
  struct Case {
    const char* name;
    NextFrame frame;
    std::int64_t refresh;
    std::int64_t now;
    ClockUnit unit;
    RedrawPlan plan;
  };
  constexpr std::int64_t kNowUs = 5'000'000;
  constexpr std::int64_t kNowNs = 5'000'000'000;
  const Case cases[] = {
      // 40 - 16.667 - 2 = 21.333 ms; the fraction is dropped.
      {"due in 40 ms at 60 Hz", {0, kPresent, kNowUs + 40'000}, k60Hz, kNowUs, ClockUnit::Microseconds, later(21)},
      {"the same in nanoseconds", {0, kPresent, kNowNs + 40'000'000}, k60Hz, kNowNs, ClockUnit::Nanoseconds,
       later(21)},
      {"due in 10 ms: at once", {0, kPresent, kNowUs + 10'000}, k60Hz, kNowUs, ClockUnit::Microseconds, kNow},
      {"already late", {0, kPresent, kNowUs - 1}, k60Hz, kNowUs, ClockUnit::Microseconds, kNow},
      {"a redraw, whatever its time", {0, kRedraw, kNowUs + 40'000}, k60Hz, kNowUs, ClockUnit::Microseconds, kNow},
      {"not to be shown", {0, 0, kNowUs + 40'000}, k60Hz, kNowUs, ClockUnit::Microseconds, kNow},
      {"no time", {0, kPresent, 0}, k60Hz, kNowUs, ClockUnit::Microseconds, kNow},
      {"a negative time", {0, kPresent, -5}, k60Hz, kNowUs, ClockUnit::Microseconds, kNow},
      {"the query failed", {-1, kPresent, kNowUs + 40'000}, k60Hz, kNowUs, ClockUnit::Microseconds, kNow},
      // Unknown refresh: 16,667 us is assumed.
      {"no refresh interval", {0, kPresent, kNowUs + 40'000}, 0, kNowUs, ClockUnit::Microseconds, later(21)},
      {"a negative refresh interval", {0, kPresent, kNowUs + 40'000}, -3, kNowUs, ClockUnit::Microseconds,
       later(21)},
      {"a 120 Hz display", {0, kPresent, kNowUs + 40'000}, 8'333, kNowUs, ClockUnit::Microseconds, later(29)},
      // Exactly the slack: the wait would be zero.
      {"due at exactly the slack", {0, kPresent, kNowUs + 18'667}, k60Hz, kNowUs, ClockUnit::Microseconds, kNow},
      {"a wait under a millisecond", {0, kPresent, kNowUs + 18'668}, k60Hz, kNowUs, ClockUnit::Microseconds,
       later(0)},
      {"one nanosecond over the slack", {0, kPresent, kNowNs + 18'667'001}, k60Hz, kNowNs, ClockUnit::Nanoseconds,
       later(0)},
      // A time far away saturates the timer instead of wrapping.
      {"a far future", {0, kPresent, std::numeric_limits<std::int64_t>::max()}, k60Hz, 0, ClockUnit::Microseconds,
       later(std::numeric_limits<std::uint32_t>::max())},
      {"a clock far below the time", {0, kPresent, std::numeric_limits<std::int64_t>::max()}, k60Hz,
       std::numeric_limits<std::int64_t>::min(), ClockUnit::Nanoseconds,
       later(std::numeric_limits<std::uint32_t>::max())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_redraw(c.frame, c.refresh, c.now, c.unit), c.plan);
  }
}

}  // namespace
}  // namespace palomerine::core::render
