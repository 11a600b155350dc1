#include "app/src/platform/linux/gl_entry_points.h"

#include <dlfcn.h>

namespace palomerine::app::platform {
namespace {

template <class Fn>
void look_up(void* library, const char* name, Fn& field) {
  if (library) field = reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

GlEntryPoints load_gl_entry_points(const char* egl_library, const char* gl_library) {
  // Never closed: libmpv keeps the addresses it was given for the process's life.
  void* egl = dlopen(egl_library, RTLD_LAZY);
  void* gl = dlopen(gl_library, RTLD_LAZY);
  GlEntryPoints out;
  look_up(egl, "eglGetProcAddress", out.egl_get_proc_address);
  look_up(egl, "eglGetCurrentContext", out.egl_get_current_context);
  look_up(egl, "eglGetCurrentDisplay", out.egl_get_current_display);
  look_up(gl, "glXGetProcAddressARB", out.glx_get_proc_address);
  return out;
}

const GlEntryPoints& gl_entry_points() {
  static const GlEntryPoints table = load_gl_entry_points("libEGL.so.1", "libGL.so.1");
  return table;
}

void* gl_proc_address(const GlEntryPoints& gl, const char* name) {
  if (gl.egl_get_current_context && gl.egl_get_proc_address && gl.egl_get_current_context()) {
    return gl.egl_get_proc_address(name);
  }
  if (gl.glx_get_proc_address) return gl.glx_get_proc_address(reinterpret_cast<const unsigned char*>(name));
  return nullptr;
}

}  // namespace palomerine::app::platform
