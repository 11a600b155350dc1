// gl_entry_points.h: the EGL and GLX functions through which libmpv finds
// OpenGL, from "libEGL.so.1" and "libGL.so.1" opened at run time, so the
// program links neither. The process fills one table on first use and keeps
// the libraries open; after that any thread may read it.
#pragma once

namespace palomerine::app::platform {

struct GlEntryPoints {
  void* (*egl_get_proc_address)(const char* name) = nullptr;
  void* (*egl_get_current_context)() = nullptr;
  void* (*egl_get_current_display)() = nullptr;
  void* (*glx_get_proc_address)(const unsigned char* name) = nullptr;
};

// Opens the two libraries (one that fails to open is skipped) and looks the
// functions up; a function not found stays null. The libraries stay open.
GlEntryPoints load_gl_entry_points(const char* egl_library, const char* gl_library);

// The process's table, from libEGL.so.1 and libGL.so.1.
const GlEntryPoints& gl_entry_points();

// `name` through EGL when an EGL context is current on this thread, else
// through GLX; null when neither is there.
void* gl_proc_address(const GlEntryPoints& gl, const char* name);

}  // namespace palomerine::app::platform
