/*
 * Watches presses on the web view through a click gesture that sees them before the view's own
 * handling. The history buttons act on the view at once; another press is stored in the shell with
 * its device, position, button and time. The gesture belongs to the view, so its handler refers
 * back to the view only weakly.
 */
#include "app/src/shell/web_view_press.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/src/shell/main_slots.h"
#include "app/src/shell/shell.h"

namespace palomerine::app::shell {
namespace {

constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// GObject keeps track of the weak reference's address, so it must be cleared before its memory is
// freed.
void free_weak_ref(gpointer data, GClosure*) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  delete ref;
}

void on_web_view_pressed(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  // Gives a strong reference, or null once the view is gone; the GRef holds it until the handler
  // returns.
  GRef<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(static_cast<GWeakRef*>(data))));
  if (view && button == kBackButton) {
    webkit_web_view_go_back(view.get());
    return;
  }
  if (view && button == kForwardButton) {
    webkit_web_view_go_forward(view.get());
    return;
  }
  std::shared_ptr<Shell> shell = current_shell();
  GdkDevice* device = gtk_event_controller_get_current_event_device(GTK_EVENT_CONTROLLER(gesture));
  if (!shell || !device) return;
  // The device is referenced because the stored press outlasts the event. Each new press replaces
  // the one before.
  shell->last_press = PointerPress{GRef<GdkDevice>(GDK_DEVICE(g_object_ref(device))), x, y, button,
                                   gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture))};
}

}  // namespace

void connect_web_view_press(WebKitWebView* web_view) {
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);  // every button
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  // A strong reference here would form a cycle, since the view owns the gesture and the gesture's
  // closure would own the view.
  auto* view_ref = new GWeakRef;
  g_weak_ref_init(view_ref, web_view);
  g_signal_connect_data(click, "pressed", G_CALLBACK(on_web_view_pressed), view_ref, free_weak_ref, GConnectFlags{});
  // The view takes over the gesture's reference, so there is nothing to release here.
  gtk_widget_add_controller(GTK_WIDGET(web_view), GTK_EVENT_CONTROLLER(click));
}

}  // namespace palomerine::app::shell
