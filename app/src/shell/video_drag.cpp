#include "app/src/shell/video_drag.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace palomerine::app::shell {
namespace {

using PlayerFrame = core::bridge::Outbound::PlayerFrame;

constexpr const char* kTap = "tap";
constexpr const char* kGrabbed = "grabbed";
constexpr const char* kMoving = "moving";
constexpr const char* kMoved = "moved";

// A position GTK could not give sensibly would turn the area's place into
// NaN for good; it counts as no position.
std::optional<DragPoint> usable(std::optional<DragPoint> position) {
  if (position && std::isfinite(position->x) && std::isfinite(position->y)) return position;
  return std::nullopt;
}

// The new place along one axis: the origin moved by the pointer's travel,
// kept from the far edge first and from 0 last, so an area larger than the
// overlay stays at 0. std::max(0.0, v) is 0 for a NaN v.
double held_place(double origin, double delta, double overlay, double size) {
  return std::min(std::max(0.0, overlay - size), std::max(0.0, origin + delta));
}

// Ends the drag; the phase it was in.
DragPhase finish(VideoAreaState& area) { return std::exchange(area.phase, DragPhase::Idle); }

PlayerFrame moved(const VideoAreaState& area) { return {kMoved, area.x, area.y}; }

}  // namespace

bool begin_video_drag(VideoFrameState& state, std::optional<DragPoint> position) {
  position = usable(position);
  if (!position || !state.area || state.area->hidden) return false;
  VideoAreaState& area = *state.area;
  area.animation_start.reset();
  area.press_x = position->x;
  area.press_y = position->y;
  area.origin_x = area.x;
  area.origin_y = area.y;
  area.phase = DragPhase::Pressed;
  return true;
}

std::optional<DragMove> update_video_drag(VideoFrameState& state, std::optional<DragPoint> position,
                                          double width, double height) {
  position = usable(position);
  if (!position || !state.area || state.area->phase == DragPhase::Idle) return std::nullopt;
  VideoAreaState& area = *state.area;
  const double dx = position->x - area.press_x;
  const double dy = position->y - area.press_y;
  DragMove move;
  if (area.phase == DragPhase::Pressed) {
    if (!area.draggable || !(std::hypot(dx, dy) > kDragThreshold)) return std::nullopt;
    area.phase = DragPhase::Moving;
    area.bottom_radius = area.radius;
    move.start = DragMove::Start{video_css_text(area.radius, area.bottom_radius), {kGrabbed}};
  }
  area.x = held_place(area.origin_x, dx, width, area.width);
  area.y = held_place(area.origin_y, dy, height, area.height);
  move.moving = {kMoving, area.x, area.y};
  return move;
}

std::optional<PlayerFrame> end_video_drag(VideoFrameState& state) {
  if (!state.area) return std::nullopt;
  switch (finish(*state.area)) {
    case DragPhase::Pressed:
      return PlayerFrame{kTap};
    case DragPhase::Moving:
      return moved(*state.area);
    case DragPhase::Idle:
      break;
  }
  return std::nullopt;
}

std::optional<PlayerFrame> cancel_video_drag(VideoFrameState& state) {
  if (!state.area || finish(*state.area) != DragPhase::Moving) return std::nullopt;
  return moved(*state.area);
}

}  // namespace palomerine::app::shell
