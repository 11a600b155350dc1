// ipc_protocol.h: the lines of mpv's JSON IPC as the external player speaks
// them. Every line we write is one compact JSON object with its keys in
// ascending byte order, ended by "\n"; every line mpv writes is read here
// into a typed value. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/json_value.h"
#include "base/src/result.h"
#include "core/src/player/mpv_events.h"
#include "core/src/player/player_command.h"

namespace palomerine::core::external {

// One request: a command as an array of texts, or "loadfile" in its named
// form, which every mpv reads the same way (the positional form moved its
// options between releases); the index stays out, at its default.
using IpcCommand = std::variant<std::vector<std::string>, player::PlayerCommand::Load>;

// {"command":[<verb>,<id>,<name>]} and "\n"; the verb is
// "observe_property_string" for a property read as text, else
// "observe_property". No request id: the replies are not waited for.
std::string subscription_line(std::uint64_t id, std::string_view name, bool as_string);

// {"command":...,"request_id":<id>} and "\n".
std::string request_line(const IpcCommand& command, std::uint64_t id);

// What one line of the request connection says about request `id`: nothing
// when it is not its answer (its line_request_id is not `id`); else the value
// under "data" (null when absent) for "error" "success", the error text for
// another text, or "no answer" when "error" is absent or not a text.
std::optional<base::Result<base::JsonValue, std::string>> reply_to(std::string_view line, std::uint64_t id);

// The request id of a line as reply_to reads it: the non-negative integer
// under "request_id" of the JSON object the line holds (the last one when
// the key is given twice); nothing for a line that is not JSON.
std::optional<std::uint64_t> line_request_id(std::string_view line);

// The object of an event line: a line that parses as a JSON object with the
// key "event". Bytes that are not UTF-8 are read as U+FFFD; mpv passes file
// names and tags on as it finds them.
std::optional<base::JsonValue> event_object(std::string_view line);

// The event of an event line as both players report it (mpv_events.h):
// "start-file", "file-loaded", "playback-restart", "end-file" (its "reason",
// and its "file_error" when that is a text) and "property-change" of a
// property the session subscribes to (its "data", null when absent; its row
// found by its "name"). Nothing for any other event, one without the fields
// it needs, or a change of another property.
std::optional<player::MpvEvent> read_ipc_event(base::JsonValue object);

}  // namespace palomerine::core::external
