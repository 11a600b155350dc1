// video_surface.h: libmpv's render context on the video area. When the area
// is realized, a context is made for its OpenGL context (with the native
// display and, under EGL, the GPU's render node for hardware decoding); when
// it is unrealized, or the window closes, the context is freed. libmpv finds
// OpenGL functions through EGL or GLX, loaded at run time. A missing render
// context only means no picture: playback, sound and events go on.
//
// Main thread only, inside the area's signal handlers and the shell's close
// path; gl_get_proc_address may be called by libmpv wherever the GL context
// is current (the main thread here).
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkGLArea GtkGLArea;
typedef struct _GdkGLContext GdkGLContext;

namespace palomerine::core::mpv {
class MpvApi;
}
namespace palomerine::core::render {
struct RenderSlot;
}

namespace palomerine::app::platform {

using SharedMpvApi = std::shared_ptr<const core::mpv::MpvApi>;
using SharedRenderSlot = std::shared_ptr<core::render::RenderSlot>;

// Wires the area to the player: makes the context at once when the area is
// realized already, and again on each "realize"; frees it on "unrealize".
void connect_video_surface(GtkGLArea* area, SharedMpvApi api, SharedRenderSlot slot, std::function<void()> on_update);

// Makes the area's GL context current and frees the context in `slot`, if any.
void drop_video_render_context(GtkGLArea* area, core::render::RenderSlot& slot);

// libmpv's OpenGL loader: through EGL when an EGL context is current on the
// calling thread, else through GLX; null when neither has the name.
void* gl_get_proc_address(void* ctx, const char* name);

}  // namespace palomerine::app::platform
