#include "app/src/shell/video_gesture.h"

#include <gtk/gtk.h>

#include <utility>

#include "app/src/platform/linux/glib_owned.h"
#include "app/src/shell/style_sheet.h"
#include "app/src/shell/video_drag.h"

namespace palomerine::app::shell {
namespace {

using platform::GRef;

using core::bridge::Outbound;

struct BeginData {
  std::shared_ptr<VideoFrameState> state;
};

// The overlay is held weakly: it owns the area, which owns the gesture.
struct UpdateData {
  UpdateData(std::shared_ptr<VideoFrameState> s, GtkOverlay* o, GtkCssProvider* c, std::shared_ptr<GestureSink> k)
      : state(std::move(s)), css(GTK_CSS_PROVIDER(g_object_ref(c))), sink(std::move(k)) {
    g_weak_ref_init(&overlay, o);
  }
  UpdateData(const UpdateData&) = delete;
  UpdateData& operator=(const UpdateData&) = delete;
  ~UpdateData() { g_weak_ref_clear(&overlay); }

  std::shared_ptr<VideoFrameState> state;
  GWeakRef overlay;
  GRef<GtkCssProvider> css;
  std::shared_ptr<GestureSink> sink;
};

// For the release and the cancel.
struct FinishData {
  std::shared_ptr<VideoFrameState> state;
  std::shared_ptr<GestureSink> sink;
};

// Where the pointer is, from the event the gesture is handling now.
std::optional<DragPoint> event_position(GtkGesture* gesture) {
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture));
  DragPoint point;
  if (!event || !gdk_event_get_position(event, &point.x, &point.y)) return std::nullopt;
  return point;
}

void send(const std::shared_ptr<GestureSink>& cell, Outbound event) {
  if (!cell->sink) return;
  // A copy: whatever the sink does may refill the cell while it runs.
  core::bridge::send_to_sink(core::bridge::EventSink(*cell->sink), std::move(event));
}

void on_video_drag_begin(GtkGestureDrag* gesture, double, double, gpointer data) {
  VideoFrameState& state = *static_cast<BeginData*>(data)->state;
  if (!begin_video_drag(state, event_position(GTK_GESTURE(gesture)))) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
  }
}

void on_video_drag_update(GtkGestureDrag* gesture, double, double, gpointer data) {
  auto* d = static_cast<UpdateData*>(data);
  const std::optional<DragPoint> position = event_position(GTK_GESTURE(gesture));
  const GRef<GtkWidget> overlay(static_cast<GtkWidget*>(g_weak_ref_get(&d->overlay)));
  if (!position || !overlay) return;
  // References of the handler's own, taken before any event goes out: a sink
  // may close the window, and the gesture's data goes with it.
  const GRef<GtkCssProvider> css(GTK_CSS_PROVIDER(g_object_ref(d->css.get())));
  const std::shared_ptr<GestureSink> sink = d->sink;
  std::optional<DragMove> move = update_video_drag(*d->state, position, gtk_widget_get_width(overlay.get()),
                                                   gtk_widget_get_height(overlay.get()));
  if (!move) return;
  if (move->start) {
    load_style_text(css.get(), move->start->css);
    send(sink, std::move(move->start->grabbed));
  }
  gtk_widget_queue_allocate(overlay.get());
  send(sink, std::move(move->moving));
}

void on_video_drag_end(GtkGestureDrag*, double, double, gpointer data) {
  auto* d = static_cast<FinishData*>(data);
  const std::shared_ptr<GestureSink> sink = d->sink;
  if (auto event = end_video_drag(*d->state)) send(sink, std::move(*event));
}

void on_video_drag_cancel(GtkGesture*, GdkEventSequence*, gpointer data) {
  auto* d = static_cast<FinishData*>(data);
  const std::shared_ptr<GestureSink> sink = d->sink;
  if (auto event = cancel_video_drag(*d->state)) send(sink, std::move(*event));
}

// Each handler owns its data; the gesture frees it with the handler.
template <class Data, class Handler>
void connect_owned(GtkGesture* gesture, const char* signal, Handler handler, Data* data) {
  g_signal_connect_data(gesture, signal, G_CALLBACK(handler), data,
                        [](gpointer d, GClosure*) { delete static_cast<Data*>(d); }, GConnectFlags{});
}

}  // namespace

std::shared_ptr<GestureSink> connect_video_drag(GtkGLArea* area, GtkOverlay* overlay,
                                                std::shared_ptr<VideoFrameState> state, GtkCssProvider* css) {
  auto sink = std::make_shared<GestureSink>();
  GtkGesture* gesture = gtk_gesture_drag_new();
  connect_owned(gesture, "drag-begin", on_video_drag_begin, new BeginData{state});
  connect_owned(gesture, "drag-update", on_video_drag_update, new UpdateData(state, overlay, css, sink));
  connect_owned(gesture, "drag-end", on_video_drag_end, new FinishData{state, sink});
  connect_owned(gesture, "cancel", on_video_drag_cancel, new FinishData{std::move(state), sink});
  gtk_widget_add_controller(GTK_WIDGET(area), GTK_EVENT_CONTROLLER(gesture));  // the area owns it
  return sink;
}

}  // namespace palomerine::app::shell
