// outbound_json.h: the one place where an `Outbound` event becomes text.
// Each event is one compact JSON object: "type" with the event's tag first,
// then its keys in a fixed order (the rows in outbound_rows.h). Every event
// sink, the shell's command runner and the presence report call
// outbound_to_json. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "base/src/json_value.h"
#include "core/src/bridge/outbound.h"

namespace palomerine::base {
class JsonWriter;
}

namespace palomerine::core::bridge {

using base::JsonWriter;

// The event's compact JSON text. Cannot fail.
std::string outbound_to_json(const Outbound& event);

// Writes the event's object into `writer`.
void serialize_outbound(const Outbound& event, JsonWriter& writer);

// Writes a list of ranges ("buffered", "lines", each list of the subtitle index).
void serialize_time_ranges(const std::vector<TimeRange>& ranges, JsonWriter& writer);

// A JSON value from outside as compact text, object keys in ascending byte
// order (as the events carry such values).
std::string json_value_to_text(const base::JsonValue& value);

// The event's "type" text, such as "player-state".
std::string_view outbound_tag(const Outbound& event);

}  // namespace palomerine::core::bridge
