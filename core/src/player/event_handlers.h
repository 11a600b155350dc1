// event_handlers.h: what the page and the log hear of each event both
// players report, for either player (event_face.h): one handler per event,
// written once. The file's events become "player-event" ("start", "loaded",
// "restart"), its end the line "<words>ended reason=..." and "player-ended",
// a property's change, through the player's throttle, the state it gives;
// each carries the player's flag. On the thread that reads the player's
// events.
#pragma once

#include <string_view>

#include "base/src/json_value.h"
#include "core/src/player/mpv_events.h"
#include "core/src/player/property_throttle.h"

namespace palomerine::core::player {

class EventFace;

// Hands `event` to its handler; `now` is the throttle's time.
void handle_mpv_event(EventFace& player, MpvEvent event, ThrottleClock::time_point now);

// The values the player's throttle held back whose time has come, each as the
// page hears it, in the throttle's order.
void send_throttled(EventFace& player, ThrottleClock::time_point now);

// The event that reports `name` changing to `value` on this player, sent;
// nothing when it gives no state. It does not pass the throttle: the
// handlers above call it with what the throttle passed, the external
// player's Sync and the embedded player's re-read of the chosen tracks with
// what they read. (The embedded Sync runs on "mpv-requests", where its
// translation is sync_property_event.)
void send_property(EventFace& player, std::string_view name, const base::JsonValue& value);

}  // namespace palomerine::core::player
