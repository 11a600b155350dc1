// main_slots.h: values that belong to the main thread and that GLib callbacks
// find without being handed them: `SHELL` (the shell state), `VIDEO_AREA`
// (the video area) and `RENDER_SLOT` (its render context). Each lives in the main thread's thread-local storage, so
// any other thread sees the slots empty. Main thread only: a slot is never
// re-entered while it is being read or changed.
#pragma once

#include <memory>

#include "base/src/main_thread.h"

typedef struct _GtkGLArea GtkGLArea;

namespace palomerine::core::render {
struct RenderSlot;
}

namespace palomerine::app::shell {

struct Shell;

// The main-thread mark lives in base, where core can check it too.
using base::assert_main_thread;
using base::mark_main_thread;
using base::on_main_thread;

// `SHELL`: the shell, or nothing before it is built and after the run ends.
std::shared_ptr<Shell> current_shell();
// Fills `SHELL`, releasing what it held.
void install_shell(std::shared_ptr<Shell> shell);
// Empties `SHELL` and gives back what it held.
std::shared_ptr<Shell> take_shell();

// `VIDEO_AREA`: the video area, kept with a reference of its own until the
// main thread ends; null before the window is built.
GtkGLArea* video_area_slot();
void set_video_area_slot(GtkGLArea* area);

// `RENDER_SLOT`: the cell holding the video area's render context, shared
// with the area's handlers; null before the window is built.
std::shared_ptr<core::render::RenderSlot> render_slot();
void set_render_slot(std::shared_ptr<core::render::RenderSlot> slot);

}  // namespace palomerine::app::shell
