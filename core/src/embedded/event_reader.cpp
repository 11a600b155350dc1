// event_reader.cpp: libmpv's event structures to typed events.
#include "core/src/embedded/event_reader.h"

#include <cmath>

#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_text.h"
#include "core/src/player/watched_rows.h"

namespace palomerine::core::embedded {
namespace {

// JSON-watched properties travel as JSON text; all others are plain strings.
mpv::PropertyKind string_kind(std::uint64_t reply_id) {
  for (const player::WatchedProperty& row : player::watched_properties()) {
    if (row.id == reply_id) return row.kind == mpv::PropertyKind::Json ? mpv::PropertyKind::Json : mpv::PropertyKind::String;
  }
  return mpv::PropertyKind::String;
}

EmbeddedMpvEvent::LogMessage read_log_message(const mpv_event& event) {
  const auto* message = static_cast<const mpv_event_log_message*>(event.data);
  if (!message) return {};
  return {mpv::cstr_to_string(message->prefix), mpv::cstr_to_string(message->level),
          mpv::cstr_to_string(message->text)};
}

player::MpvEvent::FileEnd read_file_end(const mpv_event& event, decltype(&::mpv_error_string) error_string) {
  const auto* end = static_cast<const mpv_event_end_file*>(event.data);
  if (!end) return {player::EndReason::Unknown, std::nullopt};
  const int reason = raw_enum(end->reason);
  player::MpvEvent::FileEnd read{player::end_reason_from_mpv(reason), std::nullopt};
  if (reason == MPV_END_FILE_REASON_ERROR) {
    read.error = mpv::mpv_error_text(error_string, end->error);
    read.error_code = end->error;
  }
  return read;
}

player::MpvEvent::PropertyChange read_property_change(const mpv_event& event) {
  const auto* property = static_cast<const mpv_event_property*>(event.data);
  if (!property) return {event.reply_userdata, {}, base::JsonValue{}};
  return {event.reply_userdata, mpv::cstr_to_string(property->name),
          property_change_value(*property, event.reply_userdata)};
}

EmbeddedMpvEvent shared(player::MpvEvent::Value event) { return {player::MpvEvent{std::move(event)}}; }

}  // namespace

base::JsonValue property_change_value(const mpv_event_property& property, std::uint64_t reply_id) {
  if (!property.data) return {};
  switch (raw_enum(property.format)) {
    case MPV_FORMAT_STRING: {
      const char* text = *static_cast<const char* const*>(property.data);
      return mpv::parse_property_json(mpv::cstr_to_string(text), string_kind(reply_id));
    }
    case MPV_FORMAT_FLAG:
      return *static_cast<const int*>(property.data) != 0;
    case MPV_FORMAT_DOUBLE: {
      const double number = *static_cast<const double*>(property.data);
      if (!std::isfinite(number)) return {};
      return number;
    }
    default:
      return {};
  }
}

bool is_handled_event(int event_id) {
  switch (event_id) {
    case MPV_EVENT_NONE:
    case MPV_EVENT_SHUTDOWN:
    case MPV_EVENT_LOG_MESSAGE:
    case MPV_EVENT_START_FILE:
    case MPV_EVENT_END_FILE:
    case MPV_EVENT_FILE_LOADED:
    case MPV_EVENT_SEEK:
    case MPV_EVENT_PLAYBACK_RESTART:
    case MPV_EVENT_PROPERTY_CHANGE:
      return true;
    default:
      return false;
  }
}

std::optional<EmbeddedMpvEvent> read_mpv_event(const mpv_event& event, decltype(&::mpv_error_string) error_string) {
  switch (raw_enum(event.event_id)) {
    case MPV_EVENT_NONE: return EmbeddedMpvEvent{EmbeddedMpvEvent::None{}};
    case MPV_EVENT_SHUTDOWN: return EmbeddedMpvEvent{EmbeddedMpvEvent::Shutdown{}};
    case MPV_EVENT_LOG_MESSAGE: return EmbeddedMpvEvent{read_log_message(event)};
    case MPV_EVENT_SEEK: return EmbeddedMpvEvent{EmbeddedMpvEvent::Seek{}};
    case MPV_EVENT_START_FILE: return shared(player::MpvEvent::FileStart{});
    case MPV_EVENT_END_FILE: return shared(read_file_end(event, error_string));
    case MPV_EVENT_FILE_LOADED: return shared(player::MpvEvent::FileLoaded{});
    case MPV_EVENT_PLAYBACK_RESTART: return shared(player::MpvEvent::Restart{});
    case MPV_EVENT_PROPERTY_CHANGE: return shared(read_property_change(event));
    default: return std::nullopt;
  }
}

}  // namespace palomerine::core::embedded
