/*
 * Carries a redraw request from the calling thread to the main loop, and from there to the area's
 * "render" signal, where the OpenGL drawing happens. One idle task asks the render context for a
 * plan and queues a render now, after a delay or not at all; the other queues a render without
 * asking. Both look the area up in the main-thread slots when they run, so a request that outlasts
 * the area does nothing. The render handler works from its own shared pointer to the slot.
 */
#include "app/src/shell/video_redraw.h"

#include <gtk/gtk.h>

#include <cstdint>

#include "app/src/platform/linux/video_surface.h"
#include "app/src/shell/main_slots.h"
#include "core/src/render/render_context.h"

namespace palomerine::app::shell {
namespace {

using core::render::RedrawPlan;

constexpr int kRedrawPriority = G_PRIORITY_DEFAULT_IDLE;  // 200
constexpr unsigned kGlFramebufferBinding = 0x8CA6;
constexpr unsigned kGlColorBufferBit = 0x4000;

gboolean redraw_video_after_delay(gpointer data) {
  gtk_gl_area_queue_render(GTK_GL_AREA(data));
  return G_SOURCE_REMOVE;
}

// The display's refresh interval in microseconds; 0 when it is not known.
std::int64_t refresh_interval(GtkGLArea* area) {
  // A widget has a frame clock only while it is realized, so an area not yet on screen gives 0.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(area));
  if (!clock) return 0;
  std::int64_t interval = 0;
  gdk_frame_clock_get_refresh_info(clock, 0, &interval, nullptr);
  return interval;
}

gboolean schedule_video_redraw(gpointer) {
  GtkGLArea* area = video_area_slot();
  const std::shared_ptr<core::render::RenderSlot> slot = render_slot();
  if (!area || !slot || !slot->context) return G_SOURCE_REMOVE;
  // Made current before the context is asked, so that any GL work done for the answer lands in the
  // area's own GL context.
  gtk_gl_area_make_current(area);
  const RedrawPlan plan = slot->context->next_redraw(refresh_interval(area));
  if (plan.when == RedrawPlan::When::Now) gtk_gl_area_queue_render(area);
  // The timer holds its own reference to the area and gives it back when the source is removed, so
  // the pointer is still valid when the delay ends.
  if (plan.when == RedrawPlan::When::Later) {
    // A render queued after the context went finds the slot empty.
    g_timeout_add_full(G_PRIORITY_DEFAULT, plan.delay_ms, redraw_video_after_delay, g_object_ref(area),
                       g_object_unref);
  }
  return G_SOURCE_REMOVE;
}

gboolean queue_video_render(gpointer) {
  if (GtkGLArea* area = video_area_slot()) gtk_gl_area_queue_render(area);
  return G_SOURCE_REMOVE;
}

template <class Fn>
Fn gl_function(const char* name) {
  return reinterpret_cast<Fn>(platform::gl_get_proc_address(nullptr, name));
}

gboolean render_video_area(GtkGLArea* area, GdkGLContext*, gpointer data) {
  core::render::RenderSlot& slot = *static_cast<std::shared_ptr<core::render::RenderSlot>*>(data)->get();
  if (!slot.context) {
    // The area's framebuffer starts undefined; show black until there is video.
    auto clear_color = gl_function<void (*)(float, float, float, float)>("glClearColor");
    auto clear = gl_function<void (*)(unsigned)>("glClear");
    // Both functions are looked up by name at run time; if either is missing, the clear is skipped
    // instead of calling a null pointer.
    if (clear_color && clear) {
      clear_color(0.0f, 0.0f, 0.0f, 1.0f);
      clear(kGlColorBufferBit);
    }
    return TRUE;
  }
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
  int framebuffer = 0;
  // GtkGLArea renders into a framebuffer of its own, so the one bound now is read and passed on;
  // it stays 0 if the lookup fails.
  if (auto get_integer = gl_function<void (*)(unsigned, int*)>("glGetIntegerv")) {
    get_integer(kGlFramebufferBinding, &framebuffer);
  }
  // GTK sizes are logical pixels: a 640 by 360 area at scale 2 is drawn as 1280 by 720.
  const int width = gtk_widget_get_width(GTK_WIDGET(area)) * scale;
  const int height = gtk_widget_get_height(GTK_WIDGET(area)) * scale;
  slot.context->draw(framebuffer, width, height);
  return TRUE;
}

}  // namespace

void request_video_redraw() { g_idle_add_full(kRedrawPriority, schedule_video_redraw, nullptr, nullptr); }

void post_video_render() { g_idle_add_full(kRedrawPriority, queue_video_render, nullptr, nullptr); }

void connect_video_render(GtkGLArea* area, std::shared_ptr<core::render::RenderSlot> slot) {
  using SharedSlot = std::shared_ptr<core::render::RenderSlot>;
  // The handler gets a heap copy of the shared pointer, deleted with the signal connection, so the
  // slot lives at least as long as the handler can run.
  g_signal_connect_data(area, "render", G_CALLBACK(render_video_area), new SharedSlot(std::move(slot)),
                        [](gpointer d, GClosure*) { delete static_cast<SharedSlot*>(d); }, GConnectFlags{});
}

}  // namespace palomerine::app::shell
