/*
 * Loads the EGL and GLX lookup functions into a table, then uses it to resolve GL function names.
 * Missing libraries or symbols are tolerated while loading; the choice between EGL and GLX is made
 * at each lookup.
 */
#include "app/src/platform/linux/gl_entry_points.h"

#include "base/src/runtime_libraries.h"
#include "base/src/shared_library.h"

namespace palomerine::app::platform {
namespace {

// The library at `path` kept open for good, or null when it does not open:
// libmpv keeps the addresses it was given for the process's life.
void* open_for_good(const char* path) {
  base::Result<base::SharedLibrary, base::LoaderFailure> library = base::open_library(path);
  return library.has_value() ? library.value().release() : nullptr;
}

// A missing library or symbol leaves `field` as it was. The cast takes its type from `field`, so
// the compiler cannot notice a name paired with the wrong field.
template <class Fn>
void look_up(void* library, const char* name, Fn& field) {
  if (!library) return;
  base::Result<void*, base::LoaderFailure> address = base::load_symbol(library, name);
  if (address.has_value()) field = reinterpret_cast<Fn>(address.value());
}

}  // namespace

GlEntryPoints load_gl_entry_points(const char* egl_library, const char* gl_library) {
  void* egl = open_for_good(egl_library);
  void* gl = open_for_good(gl_library);
  GlEntryPoints out;
  look_up(egl, "eglGetProcAddress", out.egl_get_proc_address);
  look_up(egl, "eglGetCurrentContext", out.egl_get_current_context);
  look_up(egl, "eglGetCurrentDisplay", out.egl_get_current_display);
  look_up(gl, "glXGetProcAddressARB", out.glx_get_proc_address);
  return out;
}

const GlEntryPoints& gl_entry_points() {
  // Loaded on the first call and kept; concurrent first callers wait for the one initialisation.
  static const GlEntryPoints table = load_gl_entry_points(base::kEglFileName, base::kGlFileName);
  return table;
}

void* gl_proc_address(const GlEntryPoints& gl, const char* name) {
  // EGL is used only while the calling thread has a current EGL context, so the same name may
  // resolve through GLX at another moment.
  if (gl.egl_get_current_context && gl.egl_get_proc_address && gl.egl_get_current_context()) {
    return gl.egl_get_proc_address(name);
  }
  if (gl.glx_get_proc_address) return gl.glx_get_proc_address(reinterpret_cast<const unsigned char*>(name));
  return nullptr;
}

}  // namespace palomerine::app::platform
