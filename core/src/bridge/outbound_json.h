// outbound_json.h: the one place where an `Outbound` event becomes text, and
// the one that says which waiting events a newer one replaces. Each event is
// one compact JSON object: "type" with the event's tag first, then its keys
// in the order of its rows (outbound_rows.h). Every event reaches the page
// through the shell's event_script (app/src/shell/event_script.h), the one
// caller of outbound_to_json; the shell's queue of page scripts asks
// outbound_state_key (app/src/shell/main_task.cpp). Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/src/bridge/outbound.h"

namespace palomerine::core::bridge {

using base::JsonWriter;

// The event's compact JSON text; its message rows masked. Cannot fail.
std::string outbound_to_json(const Outbound& event);

// Writes the event's object into `writer`, its message rows through the
// writer's filter. outbound_to_json runs it over a fresh buffer; only tests
// call it themselves, with a filter of their own.
void serialize_outbound(const Outbound& event, JsonWriter& writer);

// The event's "type" text, such as "player-state". Only tests call it, to
// name the event a check is about.
std::string_view outbound_tag(const Outbound& event);

// The key of an event that reports a state a newer event wholly replaces:
// two events of one key say the same thing at two times, so while both wait
// for the page the older may be dropped. Events that tell of something that
// happened (a file started, an error, an update step the page lists) or
// answer a request have none: each one counts. A "player-state" delta has a
// key only when it carries exactly one field (the key names that field and
// the player), as every watched property's change does.
std::optional<std::string> outbound_state_key(const Outbound& event);

}  // namespace palomerine::core::bridge
