// event_reader.h: `EmbeddedMpvEvent`, one libmpv event of a kind the embedded
// player handles, read into typed fields where "mpv-events" receives it:
// texts as lossy UTF-8, property values as JSON in the kind the property's
// row is watched in, end-file reasons typed. The events both players
// report are read into their shared record (mpv_events.h); the others stay
// the embedded player's own. Pure functions; "mpv-events".
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/json_value.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/player/mpv_events.h"

namespace palomerine::core::embedded {

struct EmbeddedMpvEvent {
  struct None {};  // a time-out or a wakeup
  struct Shutdown {};
  struct LogMessage {
    std::string prefix;
    std::string level;
    std::string text;
  };
  struct Seek {};

  using Value = std::variant<None, Shutdown, LogMessage, Seek, player::MpvEvent>;
  Value value;
};

// The libmpv events the thread reads; every other kind is skipped.
bool is_handled_event(int event_id);

// The event, or nothing for a kind the player skips. `error_string` gives
// the text of an end-file error. A property change's id is its reply id,
// which is its row's (the player watches each row under its id).
std::optional<EmbeddedMpvEvent> read_mpv_event(const mpv_event& event, decltype(&::mpv_error_string) error_string);

// An enumeration field of libmpv's structures as the integer it holds. A
// newer libmpv may send values our header's enumeration does not list, which
// must not be read as that enumeration.
template <class Enum>
int raw_enum(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int));
  int value = 0;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

}  // namespace palomerine::core::embedded
