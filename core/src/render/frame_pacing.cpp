/*
 * Turns libmpv's answer about its next frame into a draw-now or draw-later plan. Cases with
 * nothing to wait for leave first, so the arithmetic sees only a present, timed frame that is not
 * a redraw.
 */
#include "core/src/render/frame_pacing.h"

#include <mpv/render.h>

#include <limits>

namespace palomerine::core::render {

RedrawPlan plan_redraw(const NextFrame& frame, std::int64_t refresh_micros, std::int64_t now, ClockUnit unit) {
  constexpr RedrawPlan kNow{RedrawPlan::When::Now, 0};
  if (frame.info_status < 0) return kNow;
  if (!(frame.flags & MPV_RENDER_FRAME_INFO_PRESENT)) return kNow;
  if (frame.flags & MPV_RENDER_FRAME_INFO_REDRAW) return kNow;
  if (frame.target_time <= 0) return kNow;

  // In the clock's unit throughout; 128 bits, so no clock reading overflows.
  const __int128 per_micro = unit == ClockUnit::Nanoseconds ? 1000 : 1;
  const __int128 delta = static_cast<__int128>(frame.target_time) - now;
  if (delta < 0) return kNow;
  const std::int64_t refresh = refresh_micros > 0 ? refresh_micros : kDefaultRefreshMicros;
  // With no known refresh in nanoseconds, slack is (16,667 + 2,000) * 1,000 = 18,667,000. A target
  // 40,000,000 ahead leaves 21,333,000, which becomes 21 ms; rounding down wakes early, not late.
  const __int128 slack = (static_cast<__int128>(refresh) + kPacingMarginMicros) * per_micro;
  if (delta < slack) return kNow;
  const __int128 wait = delta - slack;
  if (wait == 0) return kNow;
  const __int128 ms = wait / (per_micro * 1000);
  constexpr std::uint32_t kLongest = std::numeric_limits<std::uint32_t>::max();
  return {RedrawPlan::When::Later, ms >= kLongest ? kLongest : static_cast<std::uint32_t>(ms)};
}

}  // namespace palomerine::core::render
