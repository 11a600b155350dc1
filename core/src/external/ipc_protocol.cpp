// ipc_protocol.cpp: writing requests and reading mpv's lines.
#include "core/src/external/ipc_protocol.h"

#include "base/src/json_reader.h"
#include "base/src/json_writer.h"
#include "base/src/number_text.h"
#include "base/src/utf8.h"
#include "core/src/external/request_id_scanner.h"
#include "core/src/player/json_fields.h"
#include "core/src/player/watched_rows.h"

namespace palomerine::core::external {
namespace {

using base::JsonValue;
using player::json_member;

// Translates between the player's types and the one-line JSON texts of mpv's IPC socket, keeping
// no state between calls. Outgoing, subscription_line and request_line build a text and end it
// with the newline that marks a complete message. Incoming, reply_to picks the answer to one
// request by its id, while event_object and then read_ipc_event turn an event line into an
// MpvEvent. A line that does not fit gives an empty optional instead of an error, so callers can
// pass over it.
void append_string_array(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    base::append_json_string(out, texts[i]);
  }
  out += ']';
}

void append_command(std::string& out, const std::vector<std::string>& args) { append_string_array(out, args); }

// Uses mpv's named arguments, so each value is matched by its key and not by its position in
// loadfile's argument list.
void append_command(std::string& out, const player::PlayerCommand::Load& load) {
  out += "{\"flags\":";
  base::append_json_string(out, load.flag);
  out += ",\"name\":\"loadfile\",\"options\":";
  base::append_json_string(out, load.options);
  out += ",\"url\":";
  base::append_json_string(out, load.url);
  out += '}';
}

std::optional<JsonValue> parse_line(std::string_view line) {
  // mpv can pass on strings that are not valid UTF-8, such as file names, so the line is repaired
  // before it is parsed.
  auto parsed = base::read_json(base::to_valid_utf8(line));
  if (!parsed.has_value()) return std::nullopt;
  return std::move(parsed).value();
}

// The row of one of the properties the session subscribes to. mpv reports
// only those, but a program in its place may report any names (and any ids);
// nothing else is kept.
const player::WatchedProperty* subscribed(std::string_view name) {
  for (const player::WatchedProperty& row : player::watched_by_both()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

player::EndReason end_reason(const JsonValue* reason) {
  // A missing reason, or one that is not a string, counts as Unknown.
  const std::string* text = reason ? reason->as_string() : nullptr;
  return text ? player::end_reason_from_text(*text) : player::EndReason::Unknown;
}

// The non-negative integer under "request_id" of a parsed line.
std::optional<std::uint64_t> request_id_of(const JsonValue& line) {
  const JsonValue* request_id = json_member(line, kRequestIdKey);
  const auto* number = request_id ? std::get_if<std::uint64_t>(&request_id->value) : nullptr;
  return number ? std::optional<std::uint64_t>(*number) : std::nullopt;
}

}  // namespace

// Property 5 named "pause" gives {"command":["observe_property",5,"pause"]} and a newline. There
// is no request id in it, so an answer cannot be matched to this line.
std::string subscription_line(std::uint64_t id, std::string_view name, bool as_string) {
  std::string out = as_string ? "{\"command\":[\"observe_property_string\"," : "{\"command\":[\"observe_property\",";
  out += base::integer_text(id);
  out += ',';
  base::append_json_string(out, name);
  out += "]}\n";
  return out;
}

// The arguments {"get_version"} with id 7 give {"command":["get_version"],"request_id":7} and a
// newline. The overload of append_command chosen by the variant writes either an array or the
// named form.
std::string request_line(const IpcCommand& command, std::uint64_t id) {
  std::string out = "{\"command\":";
  std::visit([&](const auto& form) { append_command(out, form); }, command);
  out += ",\"";
  out += kRequestIdKey;
  out += "\":";
  out += base::integer_text(id);
  out += "}\n";
  return out;
}

std::optional<base::Result<JsonValue, std::string>> reply_to(std::string_view line, std::uint64_t id) {
  std::optional<JsonValue> reply = parse_line(line);
  // An empty optional never equals id, so event lines are passed over just like answers to other
  // requests. The outer optional says whether the line is the answer, the inner result whether the
  // command succeeded.
  if (!reply || request_id_of(*reply) != id) return std::nullopt;
  const JsonValue* error = json_member(*reply, "error");
  const std::string* error_text = error ? error->as_string() : nullptr;
  // The id matched but there is no status text: this is a failure of the request, not a line to
  // skip.
  if (!error_text) return base::Result<JsonValue, std::string>(base::unexpected(std::string("no answer")));
  if (*error_text != "success") return base::Result<JsonValue, std::string>(base::unexpected(*error_text));
  const JsonValue* data = json_member(*reply, "data");
  // Success without "data" is still success, with a default JsonValue as its result.
  return base::Result<JsonValue, std::string>(data ? *data : JsonValue{});
}

std::optional<std::uint64_t> line_request_id(std::string_view line) {
  std::optional<JsonValue> parsed = parse_line(line);
  return parsed ? request_id_of(*parsed) : std::nullopt;
}

std::optional<JsonValue> event_object(std::string_view line) {
  std::optional<JsonValue> value = parse_line(line);
  // Only the presence of "event" is tested here; read_ipc_event checks that it is a string.
  if (!value || !json_member(*value, "event")) return std::nullopt;
  return value;
}

// Expects the object event_object gave. Events without a case below, and changes of properties
// outside the subscribed rows, give none.
std::optional<player::MpvEvent> read_ipc_event(JsonValue object) {
  using player::MpvEvent;
  const JsonValue* event = json_member(object, "event");
  const std::string* name = event ? event->as_string() : nullptr;
  if (!name) return std::nullopt;
  if (*name == "end-file") {
    return MpvEvent{MpvEvent::FileEnd{end_reason(json_member(object, "reason")),
                                      player::json_text(json_member(object, "file_error"))}};
  }
  if (*name == "start-file") return MpvEvent{MpvEvent::FileStart{}};
  if (*name == "file-loaded") return MpvEvent{MpvEvent::FileLoaded{}};
  if (*name == "playback-restart") return MpvEvent{MpvEvent::Restart{}};
  if (*name == "property-change") {
    const JsonValue* property = json_member(object, "name");
    const std::string* property_name = property ? property->as_string() : nullptr;
    const player::WatchedProperty* row = property_name ? subscribed(*property_name) : nullptr;
    if (!row) return std::nullopt;
    const JsonValue* data = json_member(object, "data");
    // The id comes from our own row, found by name, and not from the message. A change without
    // "data", as mpv sends for an unavailable property, carries a default JsonValue.
    return MpvEvent{MpvEvent::PropertyChange{row->id, *property_name, data ? *data : JsonValue{}}};
  }
  return std::nullopt;
}

}  // namespace palomerine::core::external
