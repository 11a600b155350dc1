// video_frame.h: where the video area sits while the page shows the video in
// a frame: the shared frame state, how a frame from the page changes it, the
// rectangle the overlay allocates, the slide animation between rectangles and
// the area's corner style. The GTK handlers that use these are video_area.h.
// Plain values and pure functions; the state itself is main-thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/src/bridge/records_window.h"

namespace palomerine::app::shell {

// A frame slides to its new place over this long.
constexpr std::int64_t kFrameSlideMicros = 220'000;

// The page's numbers arrive unchecked. A rectangle is held to sizes GTK and
// the GL framebuffer can take (the largest window) and to coordinates far
// beyond any screen yet small enough that x + width stays an int.
constexpr double kMaxFrameSize = 16384.0;
constexpr double kMaxFrameCoordinate = 1'000'000.0;

enum class DragPhase { Pressed, Moving, Idle };

// The video area's rectangle and its drag and animation; overlay pixels.
struct VideoAreaState {
  double x = 0.0;  // moves during the animation and the drag
  double y = 0.0;
  double width = 1.0;
  double height = 1.0;
  double radius = 0.0;         // the two top corners
  double bottom_radius = 0.0;  // the two bottom corners
  double press_x = 0.0;        // where a drag was pressed
  double press_y = 0.0;
  double origin_x = 0.0;  // x and y when the drag began
  double origin_y = 0.0;
  DragPhase phase = DragPhase::Idle;
  double from_x = 0.0;  // the slide runs from here...
  double from_y = 0.0;
  double to_x = 0.0;  // ...to here
  double to_y = 0.0;
  std::optional<std::int64_t> animation_start;  // monotonic microseconds; none when no slide runs
  bool hidden = false;                          // under the page, not draggable
  bool draggable = false;
};

// The shared frame state: no area while the video fills the window.
struct VideoFrameState {
  std::optional<VideoAreaState> area;
};

// Applies the page's frame (none: the video fills the window again) at `now`
// (monotonic microseconds). A frame slides from where the area is when an
// area was shown, the frame asks to animate and neither is hidden; otherwise
// it jumps. The frame's numbers are held to the bounds above. A drag in
// progress is forgotten. True when a slide started.
bool apply_video_frame(VideoFrameState& state, const std::optional<core::bridge::VideoFrame>& frame,
                       std::int64_t now);

// The style of the area "video" for its corners, whole:
// "#video { border-radius: 12px 12px 0px 0px; }" (top-left, top-right,
// bottom-right, bottom-left).
std::string video_css_text(double radius, double bottom_radius);

struct AreaRectangle {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const AreaRectangle&) const = default;
};

// The allocation for the area: each value rounded half away from zero, within
// the int range, a NaN 0, sizes at least 1.
AreaRectangle video_area_rectangle(const VideoAreaState& area);

// The slide's progress p for the time fraction t in [0, 1]: the ease
// cubic-bezier(0.2, 0.8, 0.2, 1.0).
double frame_slide_progress(double t);

// One animation frame at `now`: moves the area along its slide. True to keep
// ticking; false once the slide ended (or none runs).
bool step_frame_slide(VideoFrameState& state, std::int64_t now);

}  // namespace palomerine::app::shell
