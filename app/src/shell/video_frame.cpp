/*
 * Turns the page's frame into area state and moves that state over time. `apply_video_frame`
 * bounds the numbers and either places the area at once or records a slide's two ends and start
 * time; `step_frame_slide` later turns those into x and y, which `video_area_rectangle` rounds to
 * pixels. Time is passed in, so both calls must use the same monotonic clock.
 */
#include "app/src/shell/video_frame.h"

#include <algorithm>
#include <cmath>

#include "base/src/number_text.h"
#include "base/src/saturating_cast.h"

namespace palomerine::app::shell {
namespace {

using core::bridge::VideoFrame;

double bounded(double value, double low, double high, double if_nan) {
  // NaN is handled first because it fails each comparison in `std::clamp` and would come out
  // unchanged; infinities end at a bound.
  if (std::isnan(value)) return if_nan;
  return std::clamp(value, low, high);
}

// A frame with zero, negative or NaN sizes would reach the overlay's
// allocation and the GL framebuffer as is; they get the smallest area instead.
VideoFrame bounded_frame(const VideoFrame& frame) {
  VideoFrame out = frame;
  out.x = bounded(frame.x, -kMaxFrameCoordinate, kMaxFrameCoordinate, 0.0);
  out.y = bounded(frame.y, -kMaxFrameCoordinate, kMaxFrameCoordinate, 0.0);
  out.width = bounded(frame.width, 1.0, kMaxFrameSize, 1.0);
  out.height = bounded(frame.height, 1.0, kMaxFrameSize, 1.0);
  out.radius = bounded(frame.radius, 0.0, kMaxFrameSize, 0.0);
  out.bottom_radius = bounded(frame.bottom_radius, 0.0, kMaxFrameSize, 0.0);
  return out;
}

// Halves away from zero.
int rounded_int(double value) { return base::saturating_cast<int>(std::round(value)); }

// The curve's control points are (0.2, 0.8) and (0.2, 1.0).
double bezier_x(double s) { return 3 * (1 - s) * (1 - s) * s * 0.2 + 3 * (1 - s) * s * s * 0.2 + s * s * s; }
double bezier_y(double s) { return 3 * (1 - s) * (1 - s) * s * 0.8 + 3 * (1 - s) * s * s * 1.0 + s * s * s; }

}  // namespace

bool apply_video_frame(VideoFrameState& state, const std::optional<VideoFrame>& frame, std::int64_t now) {
  if (!frame) {
    state.area.reset();
    return false;
  }
  const VideoFrame f = bounded_frame(*frame);
  const bool animate = state.area && f.animate && !state.area->hidden && !f.hidden;
  // Starting from a fresh value drops the old press, origin and slide start, so a frame that jumps
  // also ends a slide in progress. `state.area` is replaced only at the end, since x and y may
  // still be read from it.
  VideoAreaState area;
  area.x = animate ? state.area->x : f.x;  // mid-slide, the place reached so far
  area.y = animate ? state.area->y : f.y;
  area.width = f.width;
  area.height = f.height;
  area.radius = f.radius;
  area.bottom_radius = f.bottom_radius;
  area.phase = DragPhase::Idle;
  area.from_x = area.x;
  area.from_y = area.y;
  area.to_x = f.x;
  area.to_y = f.y;
  if (animate) area.animation_start = now;
  area.hidden = f.hidden;
  area.draggable = f.draggable;
  state.area = area;
  return animate;
}

std::string video_css_text(double radius, double bottom_radius) {
  const std::string top = base::plain_number_text(radius) + "px ";
  const std::string bottom = base::plain_number_text(bottom_radius) + "px";
  return "#video { border-radius: " + top + top + bottom + " " + bottom + "; }";
}

AreaRectangle video_area_rectangle(const VideoAreaState& area) {
  // For example, x = -2.5 becomes -3 and a width of 0.4 rounds to 0, then is raised to 1.
  return {rounded_int(area.x), rounded_int(area.y), std::max(1, rounded_int(area.width)),
          std::max(1, rounded_int(area.height))};
}

double frame_slide_progress(double t) {
  double low = 0.0;
  double high = 1.0;
  for (int step = 0; step < 24; ++step) {
    const double mid = (low + high) / 2;
    if (t > bezier_x(mid)) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return bezier_y((low + high) / 2);
}

bool step_frame_slide(VideoFrameState& state, std::int64_t now) {
  // A drag's press clears `animation_start`, so a tick still installed stops here without pulling
  // the area away from the pointer.
  if (!state.area || !state.area->animation_start) return false;
  VideoAreaState& area = *state.area;
  // A `now` before the start counts as no time passed, and the cap on t below keeps a late tick
  // from overshooting the target.
  const std::int64_t elapsed = std::max<std::int64_t>(0, now - *area.animation_start);
  const double t = std::min(1.0, static_cast<double>(elapsed) / static_cast<double>(kFrameSlideMicros));
  const double p = frame_slide_progress(t);
  area.x = area.from_x + p * (area.to_x - area.from_x);
  area.y = area.from_y + p * (area.to_y - area.from_y);
  if (t >= 1.0) {
    area.animation_start.reset();
    return false;
  }
  return true;
}

}  // namespace palomerine::app::shell
