// frame_pacing.h: when to draw the next video frame. libmpv says when a frame
// is meant to reach the screen; the render is queued about one refresh
// interval plus 2 ms before that, so the frame lands in the refresh it was
// timed for. Frames already late, redraws and frames without a time are drawn
// at once. Pure arithmetic, any thread; the video surface asks it on the main
// thread.
#pragma once

#include <cstdint>

namespace palomerine::core::render {

// The refresh interval assumed when the display does not tell (60 Hz).
inline constexpr std::int64_t kDefaultRefreshMicros = 16'667;
// Drawing starts this much earlier than one refresh before the target.
inline constexpr std::int64_t kPacingMarginMicros = 2'000;

// The unit of libmpv's clock; a frame's target time is in the same unit.
enum class ClockUnit { Nanoseconds, Microseconds };

// What libmpv said about the next frame.
struct NextFrame {
  int info_status = 0;        // the result of the frame-info query; negative: failed
  std::uint64_t flags = 0;    // MPV_RENDER_FRAME_INFO_* bits
  std::int64_t target_time = 0;  // in the clock's unit; 0 or less: no time
};

// Whether and when the video area is drawn again.
struct RedrawPlan {
  enum class When { Never, Now, Later };
  When when = When::Never;
  std::uint32_t delay_ms = 0;  // Later: whole milliseconds, 0 when under one
  bool operator==(const RedrawPlan&) const = default;
};

// When to draw `frame`: Now, or Later after the wait. `refresh_micros` of 0 or
// less means unknown; `now` is libmpv's clock in `unit`. A wait longer than a
// timer can hold saturates.
RedrawPlan plan_redraw(const NextFrame& frame, std::int64_t refresh_micros, std::int64_t now, ClockUnit unit);

}  // namespace palomerine::core::render
