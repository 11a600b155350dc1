/*
 * Turns the window's size, maximized and close signals into writes of its placement record. Every
 * change re-arms one timer, whose id sits in a PendingSave shared by the handlers, so a later
 * change or the close can cancel it. The size is read when the save runs, not when the timer is
 * armed, so the record holds the settled state.
 */
#include "app/src/placement/placement_handlers.h"

#include <gtk/gtk.h>

#include <memory>

#include "app/src/placement/placement.h"

namespace palomerine::app::placement {
namespace {

// The armed save's source id, or 0 when none is pending.
struct PendingSave {
  guint source = 0;
};

// The data of the size handlers and of the close request.
struct HandlerData {
  std::filesystem::path data_dir;
  std::shared_ptr<PendingSave> pending;
};

struct SaveTimeoutData {
  std::filesystem::path data_dir;
  std::shared_ptr<PendingSave> pending;
  // Weak, so an armed timer does not keep a closed window alive; once the window is gone the
  // timeout writes nothing.
  GWeakRef window;
};

Placement current_placement(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  return placement_to_save(width, height, gtk_window_is_maximized(window) != FALSE);
}

gboolean save_placement_timeout(gpointer data) {
  auto* save = static_cast<SaveTimeoutData*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise a later
  // cancel would remove an id that no longer exists.
  save->pending->source = 0;
  if (GtkWindow* window = GTK_WINDOW(g_weak_ref_get(&save->window))) {
    save_window_placement(save->data_dir, current_placement(window));
    g_object_unref(window);
  }
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, whether it fired or was cancelled, so the timeout
// itself must not free its data.
void free_save_timeout(gpointer data) {
  auto* save = static_cast<SaveTimeoutData*>(data);
  g_weak_ref_clear(&save->window);
  delete save;
}

void delete_handler_data(gpointer data, GClosure*) { delete static_cast<HandlerData*>(data); }

void cancel_pending_save(PendingSave& pending) {
  if (pending.source != 0) {
    g_source_remove(pending.source);
    pending.source = 0;
  }
}

void debounce_placement_save(GtkWindow* window, const std::filesystem::path& data_dir,
                             const std::shared_ptr<PendingSave>& pending) {
  cancel_pending_save(*pending);
  auto* save = new SaveTimeoutData{data_dir, pending, {}};
  // GLib tracks a weak reference by its address, so it is set up in its final place on the heap
  // and must not be copied or moved.
  g_weak_ref_init(&save->window, window);
  // Changes at 0, 200 and 400 ms each replace the timer before it, leaving one write at about 900
  // ms.
  pending->source =
      g_timeout_add_full(G_PRIORITY_DEFAULT, kPlacementSaveDelayMs, save_placement_timeout, save, free_save_timeout);
}

void on_size_changed(GObject* window, GParamSpec*, gpointer data) {
  const auto& handler = *static_cast<HandlerData*>(data);
  debounce_placement_save(GTK_WINDOW(window), handler.data_dir, handler.pending);
}

gboolean on_close_request(GtkWindow* window, gpointer data) {
  const auto& handler = *static_cast<HandlerData*>(data);
  cancel_pending_save(*handler.pending);
  save_window_placement(handler.data_dir, current_placement(window));
  // FALSE lets the remaining close handlers run and the window close.
  return FALSE;
}

}  // namespace

void connect_placement_handlers(GtkWindow* window, const std::filesystem::path& data_dir) {
  auto pending = std::make_shared<PendingSave>();
  for (const char* signal : {"notify::default-width", "notify::default-height", "notify::maximized"}) {
    // Each connection owns its HandlerData, freed with its closure; only the PendingSave is common
    // to them.
    g_signal_connect_data(window, signal, G_CALLBACK(on_size_changed), new HandlerData{data_dir, pending},
                          delete_handler_data, GConnectFlags{});
  }
  g_signal_connect_data(window, "close-request", G_CALLBACK(on_close_request), new HandlerData{data_dir, pending},
                        delete_handler_data, GConnectFlags{});
}

}  // namespace palomerine::app::placement
