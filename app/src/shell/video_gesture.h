// video_gesture.h: the drag gesture of the video area: a press on the framed
// area, dragging it inside the overlay and tapping it, with the
// "player-frame" events these send to the page through the gesture sink. The
// steps themselves are video_drag.h. Built by the shell's start; the
// handlers run on the main thread.
#pragma once

#include <memory>
#include <optional>

#include "app/src/shell/video_frame.h"
#include "core/src/bridge/event_sink.h"

typedef struct _GtkGLArea GtkGLArea;
typedef struct _GtkOverlay GtkOverlay;
typedef struct _GtkCssProvider GtkCssProvider;

namespace palomerine::app::shell {

// Where the gesture's events go: empty until the shell puts the page's sink
// in, and while it is empty the events are dropped. Main thread only.
struct GestureSink {
  std::optional<core::bridge::EventSink> sink;
};

// Attaches a drag gesture (primary button) to the area. It moves the area in
// `state`, asks `overlay` (held weakly) for a new allocation and replaces the
// whole style of `css` when a drag starts. Gives the gesture's sink, empty.
std::shared_ptr<GestureSink> connect_video_drag(GtkGLArea* area, GtkOverlay* overlay,
                                                std::shared_ptr<VideoFrameState> state, GtkCssProvider* css);

}  // namespace palomerine::app::shell
