/*
 * Joins two flows over one shared state. Inward, GLib calls the handlers on the main loop: a
 * method call becomes a media key for the sink, a property read is answered from the state under
 * its lock. Outward, the updater writes a snapshot into the state and signals the change on the
 * bus. The updater owns shares of the state and the connection but not of the controls, so it may
 * outlive them. The connection arrives later than the updater and leaves before it, so an empty
 * one is a normal case.
 */
#include "app/src/media/linux/media_controls.h"

#include <gio/gio.h>

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/src/logging/log_targets.h"
#include "app/src/media/linux/mpris_introspection.h"
#include "app/src/media/linux/mpris_state.h"
#include "app/src/media/linux/mpris_values.h"
#include "app/src/platform/linux/glib_owned.h"
#include "base/src/log.h"
#include "base/src/owned.h"

namespace palomerine::app::media {

namespace {

using platform::GErrorPtr;
using platform::GVariantPtr;
using ConnectionRef = platform::GRef<GDBusConnection>;

// Owned by both the controls and the updater's closure: a late update still has a state to write
// to after the controls are deleted.
struct SharedState {
  std::mutex mutex;
  MprisState state;  // guarded by `mutex`
};

// Emptying `connection` is how the stop cuts off an updater that outlives the controls. It has its
// own lock so that stopping does not wait for an update that is busy with the state.
struct BusConnection {
  std::mutex mutex;
  ConnectionRef connection;  // guarded by `mutex`; empty until the bus is acquired
};

std::string error_text(const GError* error) { return error && error->message ? error->message : "unknown error"; }

}  // namespace

// Lives until the close path stops the controls (stop_media_controls), or
// for the process when they were started alone (start_media_controls).
struct MediaControls {
  // The interface descriptions are looked up here once the bus is acquired, which is after
  // make_media_controls has returned, so the parsed text has to stay with the controls.
  base::Owned<GDBusNodeInfo, g_dbus_node_info_unref> node;
  std::shared_ptr<SharedState> state = std::make_shared<SharedState>();
  std::shared_ptr<BusConnection> bus = std::make_shared<BusConnection>();
  MediaKeySink keys;
  guint owner_id = 0;              // of the bus name
  std::vector<guint> registrations;  // the two objects, once the bus is acquired
};

namespace {

// A call that maps to no key, such as Raise, still gets an empty reply, since the caller may be
// waiting for one. Returning the value also hands the invocation back to GDBus, so nothing may use
// it afterwards.
void on_mpris_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* controls = static_cast<MediaControls*>(data);
  if (auto key = media_key_for_call(method, parameters); key && controls->keys) controls->keys(std::move(*key));
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_mpris_get_property(GDBusConnection*, const char*, const char*, const char* interface,
                                const char* property, GError**, gpointer data) {
  // The root properties do not depend on the playback state, so they are answered without its
  // lock.
  if (std::string_view(interface) == kMprisRootInterface) return mpris_root_property(property);
  auto* controls = static_cast<MediaControls*>(data);
  GVariant* value;
  {
    std::lock_guard held(controls->state->mutex);
    value = mpris_player_property(controls->state->state, property, std::chrono::steady_clock::now());
  }
  // GDBus takes null for a failure and then expects the error to be set, so an unserved name gets
  // a boolean instead. Like the other values it is a full reference, which GDBus releases.
  return value ? value : g_variant_ref_sink(g_variant_new_boolean(false));
}

constexpr GDBusInterfaceVTable kVTable = {on_mpris_method_call, on_mpris_get_property, nullptr, {}};

// GLib runs this before it asks for the name, so the objects are in place by the time clients can
// see the player. The connection is stored last, after the registrations, and from then on the
// updater emits signals.
void on_mpris_bus_acquired(GDBusConnection* connection, const char*, gpointer data) {
  auto* controls = static_cast<MediaControls*>(data);
  for (const char* name : {kMprisRootInterface, kMprisPlayerInterface}) {
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(controls->node.get(), name);
    if (!info) continue;
    GError* raw = nullptr;
    const guint id =
        g_dbus_connection_register_object(connection, kMprisObjectPath, info, &kVTable, controls, nullptr, &raw);
    GErrorPtr error(raw);
    if (id == 0) LOG_WARN(kMediaLogTarget, "media controls: " + error_text(error.get()));
    // Zero is GLib's id for a failed registration. Keeping it out of the list means the stop
    // unregisters just what was registered, and one failure does not keep the other interface from
    // being tried.
    if (id != 0) controls->registrations.push_back(id);
  }
  std::lock_guard held(controls->bus->mutex);
  controls->bus->connection.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
}

void on_mpris_name_acquired(GDBusConnection*, const char*, gpointer) {}

void on_mpris_name_lost(GDBusConnection*, const char* name, gpointer) {
  LOG_WARN(kMediaLogTarget, std::string("media controls: lost the bus name ") + (name ? name : ""));
}

// Broadcasts to whoever listens, as no destination is given. `parameters` has to be a non-floating
// reference: a floating one would be consumed by the emission and then released a second time by
// the caller's pointer.
void emit_mpris_signal(GDBusConnection* connection, const char* interface, const char* signal, GVariant* parameters) {
  GError* raw = nullptr;
  g_dbus_connection_emit_signal(connection, nullptr, kMprisObjectPath, interface, signal, parameters, &raw);
  GErrorPtr error(raw);
  if (error) LOG_DEBUG(kMediaLogTarget, "media controls: " + error_text(error.get()));
}

void update_mpris_state(SharedState& shared, BusConnection& bus, const core::now_playing::MediaSnapshot* snapshot) {
  // Held until the signals are handed to GLib, so two publishing threads cannot announce their
  // changes in another order than they made them.
  std::lock_guard held(shared.mutex);
  const auto now = std::chrono::steady_clock::now();
  const bool seek = apply_media_snapshot(shared.state, snapshot, now);
  // A reference of its own lets the bus lock go before emitting, and keeps the connection alive if
  // the stop takes the shared one away meanwhile.
  ConnectionRef connection;
  {
    std::lock_guard bus_held(bus.mutex);
    if (bus.connection) connection.reset(G_DBUS_CONNECTION(g_object_ref(bus.connection.get())));
  }
  // The snapshot has been applied by now, so property reads see the current item once the bus is
  // acquired even though no signal went out for it.
  if (!connection) return;
  GVariantPtr changed(mpris_changed_properties(shared.state, now));
  emit_mpris_signal(connection.get(), "org.freedesktop.DBus.Properties", "PropertiesChanged", changed.get());
  // "PropertiesChanged" does not carry the position. Clients advance it on their own and need
  // telling only when it jumps.
  if (seek) {
    GVariantPtr position(g_variant_ref_sink(g_variant_new("(x)", mpris_position_us(shared.state, now))));
    emit_mpris_signal(connection.get(), kMprisPlayerInterface, "Seeked", position.get());
  }
}

// What both start functions do first (media_controls.h says how it fails).
base::Result<MediaControlsPtr, std::string> make_media_controls(MediaKeySink keys) {
  GError* raw = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kMprisIntrospection, &raw);
  GErrorPtr error(raw);
  if (!node) return base::unexpected("media controls: " + error_text(error.get()));
  MediaControlsPtr controls(new MediaControls);
  controls->node.reset(node);
  controls->keys = std::move(keys);
  // The handlers run on this thread's main context, the main loop's.
  controls->owner_id = g_bus_own_name(G_BUS_TYPE_SESSION, kMprisBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
                                      on_mpris_bus_acquired, on_mpris_name_acquired, on_mpris_name_lost,
                                      controls.get(), nullptr);
  return controls;
}

// The updater for the now-playing hub; any thread may call it.
core::now_playing::MprisUpdater media_controls_updater(const MediaControls& controls) {
  // Copies the two shared pointers and no reference to `controls`, which may be deleted while the
  // hub still holds this function.
  return [state = controls.state, bus = controls.bus](const core::now_playing::MediaSnapshot* snapshot) {
    update_mpris_state(*state, *bus, snapshot);
  };
}

}  // namespace

void MediaControlsStop::operator()(MediaControls* controls) const {
  ConnectionRef connection;
  {
    std::lock_guard held(controls->bus->mutex);
    // Moved out under the lock: an update running now either has its own reference already or
    // finds no connection.
    connection = std::move(controls->bus->connection);
  }
  if (connection) {
    for (guint id : controls->registrations) g_dbus_connection_unregister_object(connection.get(), id);
  }
  // No bus handler runs after this returns.
  if (controls->owner_id != 0) g_bus_unown_name(controls->owner_id);
  // The release of the name may still be queued; flushing sends it before the program goes on to
  // exit. It blocks until the queue is written.
  if (connection) g_dbus_connection_flush_sync(connection.get(), nullptr, nullptr);
  delete controls;
}

core::now_playing::MprisUpdater start_media_controls(MediaKeySink keys) {
  base::Result<MediaControlsPtr, std::string> made = make_media_controls(std::move(keys));
  if (!made.has_value()) {
    LOG_WARN(kMediaLogTarget, made.error());
    return nullptr;
  }
  MediaControlsPtr controls = std::move(made).value();
  // Taken before the release below, while the pointer still gives access to the controls.
  core::now_playing::MprisUpdater updater = media_controls_updater(*controls);
  (void)controls.release();  // kept for the process
  return updater;
}

base::Result<MediaControlsPtr, std::string> set_up_media_controls(MediaKeySink keys) {
  base::Result<MediaControlsPtr, std::string> made = make_media_controls(std::move(keys));
  if (made.has_value()) core::now_playing::set_mpris_updater(media_controls_updater(*made.value()));
  return made;
}

void stop_media_controls(MediaControlsPtr controls) {
  if (!controls) return;
  core::now_playing::clear_mpris_updater();
  controls.reset();
}

}  // namespace palomerine::app::media
