// outbound_key.h: which events report a state that a newer event wholly
// replaces. Two events of one key say the same thing at two times, so the
// page needs only the newer: while both wait for the page, the older may be
// dropped. Events that tell of something that happened (a file started, an
// error, an update step the page lists) or answer a request have no key:
// each one counts. Pure; any thread.
#pragma once

#include <optional>
#include <string>

#include "core/src/bridge/outbound.h"

namespace palomerine::core::bridge {

// The event's key, or nothing when the event must reach the page as it is.
// A "player-state" delta has a key only when it carries exactly one field
// (the key names that field and the player), as every observed property's
// change does; one of several fields may stand beside other deltas.
std::optional<std::string> outbound_state_key(const Outbound& event);

}  // namespace palomerine::core::bridge
