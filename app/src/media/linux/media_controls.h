// media_controls.h: the desktop media controls: an MPRIS media player on the
// session bus that shows the now-playing item and hands the desktop's media
// keys to the page. Set up at start-up and stopped at the close, on the main
// thread; the bus handlers, method calls and property reads run on the main
// loop in between, and the now-playing hub's updates on whichever thread
// publishes.
//
// Lock order: the hub's lock, then the state's, then the bus connection's.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/src/result.h"
#include "core/src/bridge/outbound_now_playing.h"
#include "core/src/now_playing/media_snapshot.h"

namespace palomerine::app::media {

// Takes one key to the page; callable from any thread.
using MediaKeySink = std::function<void(core::bridge::MediaKey)>;

struct MediaControls;
// Releasing the controls unregisters their objects, releases the bus name
// and leaves their updater without a connection. Main thread.
struct MediaControlsStop {
  void operator()(MediaControls* controls) const;
};
using MediaControlsPtr = std::unique_ptr<MediaControls, MediaControlsStop>;

// Both start functions below request the bus name. They fail with "media
// controls: " and GLib's text when the object's description does not parse:
// the program then runs without media controls. No session bus, or the name
// taken by another process, shows up later as a warning from the bus
// handlers; the updater then only keeps the state.

// The controls, kept for the process; their updater, or null after a warning
// with the failure.
core::now_playing::MprisUpdater start_media_controls(MediaKeySink keys);

// Main thread, at start-up: the controls, whose updater goes to the hub's
// slot when they are made.
base::Result<MediaControlsPtr, std::string> set_up_media_controls(MediaKeySink keys);
// Main thread, at the close: the hub's slot is emptied, then the controls
// are released. Nothing for null.
void stop_media_controls(MediaControlsPtr controls);

}  // namespace palomerine::app::media
