// now_playing.h: the now-playing hub, the one place that knows what is
// playing. It joins the page's item ("now-playing") with the embedded
// player's state as it flows past in the player's events, and publishes the
// result to the desktop media controls and the chat-client presence. While
// the item drives the presence, the page's own presence requests are dropped.
//
// The hub has no thread: it runs on its callers' threads (the player's event
// threads through the event sinks, the main thread through the dispatcher),
// and publishes with its lock held, so both consumers see publications in the
// order they were made. Lock order: the hub's lock, then the media controls'.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "core/src/bridge/outbound.h"
#include "core/src/bridge/records_app.h"
#include "core/src/discord/presence_channel.h"
#include "core/src/now_playing/media_snapshot.h"

namespace palomerine::core::now_playing {

struct NowPlayingState {
  std::optional<double> duration_ms;
  std::optional<bridge::Item> item;
  double position_ms = 0;
  bool paused = false;
  bool idle = true;              // nothing loaded
  bool restart_pending = false;  // publish on the next reported position
  bool presence_on = false;      // the last publication drove the presence
};

// Where a hub publishes. The process's hub reads the media controls' slot at
// each publication and sends on the presence channel; tests record.
struct NowPlayingOutputs {
  std::function<void(const MediaSnapshot*)> mpris;      // empty: media controls off
  std::function<void(discord::PresenceMessage)> presence;
};

class NowPlayingHub {
 public:
  explicit NowPlayingHub(NowPlayingOutputs outputs);

  // Takes paused, idle, duration and (after a restart) position from the
  // embedded player's events; events of external players change nothing.
  void observe_event(const bridge::Outbound& event);
  // A new item (none: nothing plays) publishes; one equal to the stored one
  // changes nothing.
  void set_item(std::optional<bridge::Item> item);
  // The page's own presence: dropped while the item drives the presence.
  void set_presence(std::optional<bridge::Presence> presence);

 private:
  // Runs `change` under the lock; a failure inside breaks the hub for good.
  template <class F>
  void locked(F&& change);
  void publish();

  NowPlayingOutputs outputs_;
  std::mutex mutex_;
  // Guarded by `mutex_`.
  NowPlayingState state_;
  bool broken_ = false;
};

// The snapshot of a state with an item; the item must be present.
MediaSnapshot media_snapshot(const NowPlayingState& state);

// The process's hub, as the event sinks and the dispatcher call it.
void now_playing_observe_event(const bridge::Outbound& event);
void set_now_playing(std::optional<bridge::Item> item);
void set_presence(std::optional<bridge::Presence> presence);

}  // namespace palomerine::core::now_playing
