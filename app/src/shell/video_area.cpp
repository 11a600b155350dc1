/*
 * Builds the GL area and ties it to a shared `VideoFrameState`. Each tick advances the state and
 * then queues an allocation; during the layout that follows, the position handler reads the
 * rectangle back from that state, so the two callbacks meet only there. Both data blocks are
 * heap-allocated and freed by the destroy notify registered with them.
 */
#include "app/src/shell/video_area.h"

#include <gtk/gtk.h>

#include <utility>

namespace palomerine::app::shell {
namespace {

// The selector written by `video_css_text` is "#video"; with another name here the corner style
// would no longer match.
constexpr const char* kVideoAreaName = "video";

struct PositionData {
  std::shared_ptr<VideoFrameState> state;
};

gboolean on_video_child_position(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  const VideoFrameState& state = *static_cast<PositionData*>(data)->state;
  // FALSE leaves the child to the overlay's default placement, which also covers overlay children
  // other than a GL area.
  if (!state.area || !GTK_IS_GL_AREA(widget)) return FALSE;
  const AreaRectangle rect = video_area_rectangle(*state.area);
  *allocation = {rect.x, rect.y, rect.width, rect.height};
  return TRUE;
}

struct SlideData {
  std::shared_ptr<VideoFrameState> state;
  GWeakRef overlay;
  std::shared_ptr<bool> animating;
};

void free_slide_data(gpointer data) {
  auto* slide = static_cast<SlideData*>(data);
  // GLib keeps track of the weak reference by its address, so it must be cleared before the memory
  // goes.
  g_weak_ref_clear(&slide->overlay);
  delete slide;
}

gboolean animate_video_tick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* slide = static_cast<SlideData*>(data);
  const bool go_on = step_frame_slide(*slide->state, g_get_monotonic_time());
  // The result is a strong reference, or null once the overlay is gone, hence the unref below.
  if (GtkWidget* overlay = GTK_WIDGET(g_weak_ref_get(&slide->overlay))) {
    gtk_widget_queue_allocate(overlay);
    g_object_unref(overlay);
  }
  *slide->animating = go_on;
  return go_on ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

GtkGLArea* make_video_area() {
  GtkWidget* area = gtk_gl_area_new();
  gtk_gl_area_set_auto_render(GTK_GL_AREA(area), FALSE);
  gtk_widget_set_name(area, kVideoAreaName);
  gtk_widget_set_overflow(area, GTK_OVERFLOW_HIDDEN);
  return GTK_GL_AREA(area);
}

void connect_video_position(GtkOverlay* overlay, std::shared_ptr<VideoFrameState> state) {
  auto* data = new PositionData{std::move(state)};
  g_signal_connect_data(overlay, "get-child-position", G_CALLBACK(on_video_child_position), data,
                        [](gpointer d, GClosure*) { delete static_cast<PositionData*>(d); }, GConnectFlags{});
}

void start_frame_slide(GtkGLArea* area, GtkOverlay* overlay, std::shared_ptr<VideoFrameState> state,
                       std::shared_ptr<bool> animating) {
  auto* slide = new SlideData{std::move(state), {}, std::move(animating)};
  g_weak_ref_init(&slide->overlay, overlay);
  gtk_widget_add_tick_callback(GTK_WIDGET(area), animate_video_tick, slide, free_slide_data);
}

}  // namespace palomerine::app::shell
