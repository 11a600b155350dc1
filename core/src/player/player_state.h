// player_state.h: how the page learns of the player's state. The page never
// asks; each change of a watched mpv property becomes one event carrying
// just that change ("player-state" with one key, "player-tracks",
// "player-chapters"), the file's events become "player-event", and the end of
// a file becomes "player-ended".
//
// Shared by the handlers of both players' events (event_handlers.h) and the
// embedded player's request thread (Sync), each of which hands over the
// property name, its value as JSON and the player's kind, whose flag every
// event carries. Pure functions on the caller's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/src/json_value.h"
#include "core/src/bridge/outbound.h"
#include "core/src/player/player_kind.h"

namespace palomerine::core::player {

// The event that reports `name` changing to `value` on `player`, or nothing
// when the property is not reported (by that player) or its value gives no
// state. Times in milliseconds, volumes divided by 100, track ids as decimal
// text; no event carries a number that is not finite.
std::optional<bridge::Outbound> apply_mpv_property(std::string_view name, const base::JsonValue& value,
                                                   const PlayerKind& player);

// "player-ended" of `player` with the reason, error and cause as given, and
// the HTTP status found in the cause: the three characters after its first
// "HTTP error " as three digits (0-999) or "+" and two digits (0-99).
bridge::Outbound parse_http_error_status(const PlayerKind& player, std::string reason,
                                         std::optional<std::string> error, std::optional<std::string> cause);

// "player-event" of `player` with `name`: "start", "loaded" or "restart".
bridge::Outbound player_event(const PlayerKind& player, std::string name);

}  // namespace palomerine::core::player
