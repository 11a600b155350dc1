// event_reader.cpp: libmpv's event structures to typed events.
#include "core/src/embedded/event_reader.h"

#include <cmath>

#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_text.h"
#include "core/src/player/watched_rows.h"

namespace palomerine::core::embedded {
namespace {

using ErrorString = decltype(&::mpv_error_string);

// JSON-watched properties travel as JSON text; all others are plain strings.
mpv::PropertyKind string_kind(std::uint64_t reply_id) {
  // The id is the one the property was watched under. An id without a row, like a row of any kind
  // but Json, counts as a plain string, so its text is not parsed as JSON.
  for (const player::WatchedProperty& row : player::watched_properties()) {
    if (row.id == reply_id) return row.kind == mpv::PropertyKind::Json ? mpv::PropertyKind::Json : mpv::PropertyKind::String;
  }
  return mpv::PropertyKind::String;
}

EmbeddedMpvEvent shared(player::MpvEvent::Value event) { return {player::MpvEvent{std::move(event)}}; }

// The readers of the table below, one per kind.
template <class Own>
EmbeddedMpvEvent read_own(const mpv_event&, ErrorString) {
  return {Own{}};
}

// For shared events that carry no data of their own: a default record says it all. The unused
// parameters stay because the table holds one function type for all its readers.
template <class Shared>
EmbeddedMpvEvent read_shared(const mpv_event&, ErrorString) {
  return shared(Shared{});
}

EmbeddedMpvEvent read_log_message(const mpv_event& event, ErrorString) {
  const auto* message = static_cast<const mpv_event_log_message*>(event.data);
  // A message without data still comes out as a log message, with three empty texts, so the caller
  // never meets a null pointer.
  if (!message) return {EmbeddedMpvEvent::LogMessage{}};
  return {EmbeddedMpvEvent::LogMessage{mpv::cstr_to_string(message->prefix), mpv::cstr_to_string(message->level),
                                       mpv::cstr_to_string(message->text)}};
}

EmbeddedMpvEvent read_file_end(const mpv_event& event, ErrorString error_string) {
  const auto* end = static_cast<const mpv_event_end_file*>(event.data);
  if (!end) return shared(player::MpvEvent::FileEnd{player::EndReason::Unknown, std::nullopt});
  const int reason = raw_enum(end->reason);
  player::MpvEvent::FileEnd read{player::end_reason_from_mpv(reason), std::nullopt};
  // The error field has a meaning only for this reason, so a file that simply played to its end
  // leaves `error` empty.
  if (reason == MPV_END_FILE_REASON_ERROR) {
    read.error = mpv::mpv_error_text(error_string, end->error);
    read.error_code = end->error;
  }
  return shared(std::move(read));
}

// A change's value: null without data; a string as JSON text for the
// properties watched as JSON (by reply id), else as a JSON string; a flag as
// a boolean; a double as a number, or null when not finite; null otherwise.
base::JsonValue property_change_value(const mpv_event_property& property, std::uint64_t reply_id) {
  // libmpv sends a change without data when the property is unavailable, so null here means "no
  // value now" and the change itself still reaches the handlers.
  if (!property.data) return {};
  switch (raw_enum(property.format)) {
    case MPV_FORMAT_STRING: {
      // For this format `data` points to a `char*`, not to the characters, hence the extra
      // dereference.
      const char* text = *static_cast<const char* const*>(property.data);
      return mpv::parse_property_json(mpv::cstr_to_string(text), string_kind(reply_id));
    }
    case MPV_FORMAT_FLAG:
      // libmpv stores a flag as an int. The comparison turns it into a JSON boolean, so 1 becomes
      // true and not the number 1.
      return *static_cast<const int*>(property.data) != 0;
    case MPV_FORMAT_DOUBLE: {
      const double number = *static_cast<const double*>(property.data);
      // JSON has no way to write NaN or an infinity.
      if (!std::isfinite(number)) return {};
      return number;
    }
    default:
      return {};
  }
}

EmbeddedMpvEvent read_property_change(const mpv_event& event, ErrorString) {
  const auto* property = static_cast<const mpv_event_property*>(event.data);
  // The reply id lies in the event, not in its data, so the change can still be matched to its row
  // when the name and value are missing.
  if (!property) return shared(player::MpvEvent::PropertyChange{event.reply_userdata, {}, base::JsonValue{}});
  return shared(player::MpvEvent::PropertyChange{event.reply_userdata, mpv::cstr_to_string(property->name),
                                                 property_change_value(*property, event.reply_userdata)});
}

// The libmpv events the thread reads, each with its reader.
struct HandledEvent {
  int id;
  EmbeddedMpvEvent (*read)(const mpv_event& event, ErrorString error_string);
};

// This table alone decides which events are handled: is_handled_event and read_mpv_event both look
// here, so a new row serves both. Each reader casts `data` to the structure of its own event, so a
// row that pairs an id with the wrong reader would read foreign memory.
constexpr HandledEvent kHandledEvents[] = {
    {MPV_EVENT_NONE, read_own<EmbeddedMpvEvent::None>},
    {MPV_EVENT_SHUTDOWN, read_own<EmbeddedMpvEvent::Shutdown>},
    {MPV_EVENT_LOG_MESSAGE, read_log_message},
    {MPV_EVENT_SEEK, read_own<EmbeddedMpvEvent::Seek>},
    {MPV_EVENT_START_FILE, read_shared<player::MpvEvent::FileStart>},
    {MPV_EVENT_END_FILE, read_file_end},
    {MPV_EVENT_FILE_LOADED, read_shared<player::MpvEvent::FileLoaded>},
    {MPV_EVENT_PLAYBACK_RESTART, read_shared<player::MpvEvent::Restart>},
    {MPV_EVENT_PROPERTY_CHANGE, read_property_change},
};

// The pointer leads into the constant table and so stays valid for the whole run; null means that
// the kind has no row.
const HandledEvent* handled_event(int event_id) {
  for (const HandledEvent& row : kHandledEvents) {
    if (row.id == event_id) return &row;
  }
  return nullptr;
}

}  // namespace

bool is_handled_event(int event_id) { return handled_event(event_id) != nullptr; }

// A time-out and a skipped kind differ: MPV_EVENT_NONE has a row and gives a `None` event, while
// an id without a row gives nothing. libmpv owns what `event.data` points to and keeps it only
// until the next wait on the same handle, so the event has to be read before that.
std::optional<EmbeddedMpvEvent> read_mpv_event(const mpv_event& event, ErrorString error_string) {
  const HandledEvent* handled = handled_event(raw_enum(event.event_id));
  if (!handled) return std::nullopt;
  return handled->read(event, error_string);
}

}  // namespace palomerine::core::embedded
