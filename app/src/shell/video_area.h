// video_area.h: the GTK side of the video area, the `GtkGLArea` named "video"
// that the overlay shows under (or, in a frame, over) the transparent page:
// making it, the overlay's placement of it from the frame state, and the
// slide animation's tick. Main thread only.
#pragma once

#include <memory>

#include "app/src/shell/video_frame.h"

typedef struct _GtkGLArea GtkGLArea;
typedef struct _GtkOverlay GtkOverlay;

namespace palomerine::app::shell {

// A new area "video": rendering only on request, content clipped to its
// rounded corners. What it draws is video_redraw.h's.
GtkGLArea* make_video_area();

// Connects the overlay's "get-child-position": while the state holds an
// area, the video area gets its rectangle; otherwise the overlay gives it the
// whole overlay.
void connect_video_position(GtkOverlay* overlay, std::shared_ptr<VideoFrameState> state);

// Installs the slide's tick callback on the area: each frame moves the area
// along the slide and asks the overlay for a new allocation; at the end it
// clears `animating` and removes itself. The overlay is held weakly.
void start_frame_slide(GtkGLArea* area, GtkOverlay* overlay, std::shared_ptr<VideoFrameState> state,
                       std::shared_ptr<bool> animating);

}  // namespace palomerine::app::shell
