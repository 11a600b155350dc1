// video_drag.h: dragging and tapping the framed video area, as steps on the
// frame state: the press, each pointer move, the release and the gesture's
// cancel. Each step changes the state and gives back what the window must do
// and which "player-frame" events go to the page; the GTK handlers that run
// them are video_gesture.h. Plain values; main thread only, like the state.
#pragma once

#include <optional>
#include <string>

#include "app/src/shell/video_frame.h"
#include "core/src/bridge/outbound.h"

namespace palomerine::app::shell {

// The pointer must travel further than this from the press before the area
// moves, so that a shaky tap stays a tap.
constexpr double kDragThreshold = 4.0;

// A pointer position. Only differences of positions are used, so any one
// coordinate space serves.
struct DragPoint {
  double x = 0.0;
  double y = 0.0;
};

// The press. Accepted (true) when there is a position, an area and the area
// is not hidden: a running slide stops where it is and the drag is Pressed.
// False: the gesture is to be denied. A NaN or infinite position counts as
// none.
bool begin_video_drag(VideoFrameState& state, std::optional<DragPoint> position);

// What the window does for a move that moved the area.
struct DragMove {
  // Only for the move that started the drag: the area's corner style, all
  // four corners `radius` now, and the "grabbed" event.
  struct Start {
    std::string css;
    core::bridge::Outbound::PlayerFrame grabbed;
  };
  std::optional<Start> start;
  core::bridge::Outbound::PlayerFrame moving;  // "moving" with the area's new x and y
};

// A move of the pointer to `position` in an overlay `width` × `height`.
// Nothing (none) without a position, without an area, when no drag is
// pressed, while the pointer stayed within the threshold, or when the area is
// not draggable. Otherwise the area follows the pointer, held inside the
// overlay (at 0 when it is larger than the overlay).
std::optional<DragMove> update_video_drag(VideoFrameState& state, std::optional<DragPoint> position,
                                          double width, double height);

// The release: "tap" when the drag never moved, "moved" with the area's x and
// y when it did, none when no drag runs (or a frame ended it). The drag ends.
std::optional<core::bridge::Outbound::PlayerFrame> end_video_drag(VideoFrameState& state);

// The gesture was cancelled: "moved" when the area had moved, else none. The
// drag ends.
std::optional<core::bridge::Outbound::PlayerFrame> cancel_video_drag(VideoFrameState& state);

}  // namespace palomerine::app::shell
