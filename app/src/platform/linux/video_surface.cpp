#include "app/src/platform/linux/video_surface.h"

#include <fcntl.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "app/src/platform/linux/gl_entry_points.h"
#include "base/src/json_errors.h"
#include "base/src/log.h"
#include "base/src/os_error.h"
#include "base/src/shared_library.h"
#include "base/src/utf8.h"
#include "core/src/render/render_context.h"

namespace palomerine::app::platform {
namespace {

using core::render::DisplayHandle;
using core::render::RenderContext;
using core::render::RenderSlot;

// EGL_EXT_device_query and EGL_EXT_device_drm_render_node.
constexpr int kEglDeviceExt = 0x322C;
constexpr int kEglDrmRenderNodeFileExt = 0x3377;
using EglQueryDisplayAttrib = unsigned (*)(void* display, int attribute, std::intptr_t* value);
using EglQueryDeviceString = const char* (*)(void* device, int name);

// The function that gives the windowing system's display of a GDK display
// type, looked up in the program's own symbols so that neither GDK backend is
// needed at link time.
struct DisplayAccessor {
  std::string_view gdk_type;
  const char* function;
  DisplayHandle::Kind kind;
};
constexpr DisplayAccessor kDisplayAccessors[] = {
    {"GdkX11Display", "gdk_x11_display_get_xdisplay", DisplayHandle::Kind::X11},
    {"GdkWaylandDisplay", "gdk_wayland_display_get_wl_display", DisplayHandle::Kind::Wayland},
};

std::optional<DisplayHandle> native_display(GtkWidget* area) {
  GdkDisplay* display = gtk_widget_get_display(area);
  if (!display) return std::nullopt;
  const std::string_view type = g_type_name(G_OBJECT_TYPE(display));
  for (const DisplayAccessor& accessor : kDisplayAccessors) {
    if (type != accessor.gdk_type) continue;
    // GDK is already loaded: look in the process's global scope.
    base::Result<void*, base::LoaderFailure> address = base::load_symbol(RTLD_DEFAULT, accessor.function);
    if (!address.has_value() || !address.value()) return std::nullopt;
    auto get = reinterpret_cast<void* (*)(GdkDisplay*)>(address.value());
    void* pointer = get(display);
    if (!pointer) return std::nullopt;
    return DisplayHandle{accessor.kind, pointer};
  }
  return std::nullopt;
}

int query_egl_render_device() {
  const GlEntryPoints& gl = gl_entry_points();
  if (!gl.egl_get_proc_address || !gl.egl_get_current_display) return -1;
  auto query_display = reinterpret_cast<EglQueryDisplayAttrib>(gl.egl_get_proc_address("eglQueryDisplayAttribEXT"));
  auto query_device = reinterpret_cast<EglQueryDeviceString>(gl.egl_get_proc_address("eglQueryDeviceStringEXT"));
  void* display = gl.egl_get_current_display();
  if (!query_display || !query_device || !display) return -1;
  std::intptr_t device = 0;
  if (!query_display(display, kEglDeviceExt, &device)) return -1;
  const char* path = query_device(reinterpret_cast<void*>(device), kEglDrmRenderNodeFileExt);
  if (!path) return -1;
  const std::string text = base::to_valid_utf8(path);
  LOG_INFO(kPlatformLogTarget, "render node " + text);
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    LOG_WARN(kPlatformLogTarget, "render node " + text + ": " + base::os_error_text(error));
    return -1;
  }
  return fd;  // kept open for the process's life
}

struct SurfaceData {
  // Weak: the player owns the instance; once it is released, a later
  // realization has nothing to draw and must not keep libmpv alive.
  std::weak_ptr<const core::mpv::MpvApi> api;
  SharedRenderSlot slot;
  std::function<void()> on_update;
};

// The GL description in the log line: "GLAPI(GL) 4.6".
std::string gl_context_text(GdkGLContext* context) {
  const GdkGLAPI api = gdk_gl_context_get_api(context);
  std::string flags;
  if (api & GDK_GL_API_GL) flags = "GL";
  if (api & GDK_GL_API_GLES) flags += flags.empty() ? "GLES" : " | GLES";
  if (flags.empty()) flags = "0x0";
  int major = 0;
  int minor = 0;
  gdk_gl_context_get_version(context, &major, &minor);
  return "GLAPI(" + flags + ") " + std::to_string(major) + "." + std::to_string(minor);
}

// The DRM render node of the current EGL display's device, opened once per
// process and kept open; -1 when there is none (always under GLX).
int render_node_fd() {
  static const int fd = query_egl_render_device();
  return fd;
}

// Creates the render context for `area` into `slot` (a context already there
// is freed); `on_update` is what libmpv's update callback runs, on libmpv's
// threads. Failures are logged: "OpenGL context: ...", "libmpv is missing
// ...", "mpv render context: ...". Queues a render of the area when made.
void realize_video_area(const SharedMpvApi& api, const SharedRenderSlot& slot, GtkGLArea* area,
                        std::function<void()> on_update) {
  gtk_gl_area_make_current(area);
  if (const GError* error = gtk_gl_area_get_error(area)) {
    LOG_ERROR(kPlatformLogTarget, std::string("OpenGL context: ") + error->message);
    return;
  }
  const std::optional<DisplayHandle> display = native_display(GTK_WIDGET(area));
  GdkGLContext* gl = gtk_gl_area_get_context(area);
  const std::string display_text = display ? core::render::display_handle_text(*display) : "None";
  LOG_INFO(kPlatformLogTarget, "mpv render context display=" + display_text +
                                   " gl=" + (gl ? base::quoted_text(gl_context_text(gl)) : "None"));
  const core::render::RenderTarget target{display, render_node_fd(), gl_get_proc_address};
  base::Result<std::unique_ptr<RenderContext>, std::string> created =
      RenderContext::create(api, target, std::move(on_update));
  if (!created.has_value()) {
    LOG_ERROR(kPlatformLogTarget, created.error());
    return;
  }
  core::render::render_context_drop(*slot);
  slot->context = std::move(created).value();
  gtk_gl_area_queue_render(area);
}

void on_video_realize(GtkGLArea* area, gpointer data) {
  auto* surface = static_cast<SurfaceData*>(data);
  if (SharedMpvApi api = surface->api.lock()) realize_video_area(api, surface->slot, area, surface->on_update);
}

void on_video_unrealize(GtkGLArea* area, gpointer data) {
  drop_video_render_context(area, *static_cast<SurfaceData*>(data)->slot);
}

}  // namespace

void* gl_get_proc_address(void*, const char* name) { return gl_proc_address(gl_entry_points(), name); }

void connect_video_surface(GtkGLArea* area, SharedMpvApi api, SharedRenderSlot slot, std::function<void()> on_update) {
  auto* data = new SurfaceData{api, std::move(slot), std::move(on_update)};
  // An area already realized gets its context now, and a new one each time
  // it is realized again.
  if (gtk_widget_get_realized(GTK_WIDGET(area))) realize_video_area(api, data->slot, area, data->on_update);
  g_signal_connect(area, "realize", G_CALLBACK(on_video_realize), data);
  g_signal_connect_data(area, "unrealize", G_CALLBACK(on_video_unrealize), data,
                        [](gpointer d, GClosure*) { delete static_cast<SurfaceData*>(d); }, GConnectFlags{});
}

void drop_video_render_context(GtkGLArea* area, RenderSlot& slot) {
  if (!slot.context) return;
  // libmpv frees its GL objects in the context they were made in.
  gtk_gl_area_make_current(area);
  core::render::render_context_drop(slot);
}

}  // namespace palomerine::app::platform
