// event_face.h: `EventFace`, the one face that the handlers of the events
// both players report see (event_handlers.h). The embedded player's event
// loop shows it (core/src/embedded/event_loop.h), and so does each run of an
// external mpv (core/src/external/session_events.h). Each event's handling is written once
// over this face: what the page and the log hear comes from the player's
// kind; what only the embedded player does takes place in its hooks. On the
// thread that reads the player's events ("mpv-events", "external-mpv").
#pragma once

#include <optional>
#include <string>

#include "core/src/bridge/outbound.h"
#include "core/src/player/mpv_events.h"
#include "core/src/player/player_kind.h"
#include "core/src/player/property_throttle.h"

namespace palomerine::core::player {

class EventFace {
 public:
  virtual ~EventFace() = default;

  // What sets this player apart in its events: the page's flag, where and in
  // which words the log tells of them.
  virtual const PlayerKind& kind() const = 0;

  // Hands `event` to the player's sink, on this thread.
  virtual void send(bridge::Outbound event) const = 0;

  // This player's rate limit of its busy properties.
  virtual PropertyThrottle& property_throttle() = 0;

  // The embedded player's own part: steps that only it takes
  // (core/src/embedded/event_loop.h).
  // Each default does nothing, which is all the external player does there.

  // Before the page hears "start": the new file starts clean.
  virtual void on_file_start() {}
  // Before the page hears "loaded": what the loaded file needs of the player.
  virtual void on_file_loaded() {}
  // Before the end is logged: the player's last word on it, which may change it.
  virtual void on_file_end(MpvEvent::FileEnd&) {}
  // After the end is logged, at every end: the failure the player's own log
  // showed for the file, and the player forgets it. Heard only with an end
  // that carries an error.
  virtual std::optional<std::string> take_end_cause() { return std::nullopt; }
  // Before the page hears "restart".
  virtual void on_restart() {}
  // Before a change goes through the throttle to the page: what the player
  // keeps of it.
  virtual void on_property_change(const MpvEvent::PropertyChange&) {}
};

}  // namespace palomerine::core::player
