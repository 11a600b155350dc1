// video_redraw.h: getting each new video frame drawn. libmpv's update
// callback (on libmpv's threads) only posts a task to the main loop; there
// the render context says whether a frame is new and when it is due, and a
// render of the video area is queued at once or by a timer shortly before
// the frame's time. The area's "render" handler then draws the frame.
//
// Only request_video_redraw and post_video_render may be called from other
// threads; the rest runs on the main thread, reading the video area and the
// render slot from main-thread state (main_slots.h).
#pragma once

#include <memory>

typedef struct _GtkGLArea GtkGLArea;

namespace palomerine::core::render {
struct RenderSlot;
}

namespace palomerine::app::shell {

// The render context's update callback: one scheduling task per call, at
// idle priority (200), behind input and timers. Any thread.
void request_video_redraw();

// One render of the video area, at idle priority; how the area is redrawn
// when the player goes idle. Any thread.
void post_video_render();

// Connects the area's "render" to the handler that draws the frame of the
// context in `slot` at the area's size in device pixels; without a context
// the area is cleared to black.
void connect_video_render(GtkGLArea* area, std::shared_ptr<core::render::RenderSlot> slot);

}  // namespace palomerine::app::shell
