// media_controls.h: the desktop media controls: an MPRIS media player on the
// session bus that shows the now-playing item and hands the desktop's media
// keys to the page. Set up once at start-up on the main thread; the bus
// handlers, method calls and property reads then run on the main loop, and
// the now-playing hub's updates on whichever thread publishes.
//
// Lock order: the hub's lock, then the state's, then the bus connection's.
#pragma once

#include <functional>
#include <memory>

#include "core/src/bridge/outbound.h"
#include "core/src/now_playing/media_snapshot.h"

namespace palomerine::app::media {

// Takes one key to the page; callable from any thread.
using MediaKeySink = std::function<void(core::bridge::MediaKey)>;

struct MediaControls;

// Requests the bus name and returns the updater for the now-playing hub, or
// null when the object's description does not parse (a warning, and the
// program runs without media controls). No session bus, or the name taken by
// another process, shows up later as a warning from the bus handlers; the
// updater then only keeps the state.
core::now_playing::MprisUpdater start_media_controls(MediaKeySink keys);

// Main thread, at start-up: start_media_controls and, when it gives an
// updater, hands it to the hub's slot.
void set_up_media_controls(MediaKeySink keys);

}  // namespace palomerine::app::media
