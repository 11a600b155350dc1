// mpv_events.h: `MpvEvent`, the events of mpv that both players report to
// the page, declared once. Each player's reader fills it where its events
// arrive: libmpv's events for the embedded player
// (core/src/embedded/event_reader.h), the lines of mpv's IPC socket for the
// external one (core/src/external/ipc_protocol.h); one handler per event makes
// what the page and the log hear of it (event_handlers.h). What only one
// player has stays with that player's reader. Plain records; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/src/json_value.h"
#include "core/src/player/end_reason.h"

namespace palomerine::core::player {

struct MpvEvent {
  struct FileStart {};
  struct FileLoaded {};
  struct FileEnd {
    EndReason reason = EndReason::Unknown;
    std::optional<std::string> error;  // mpv's text of what failed, when it gives one
    // For a failed end, libmpv's status code: the embedded player reads it
    // (core/src/embedded/event_loop.h). mpv's IPC says the text alone, so the
    // external player's is 0.
    int error_code = 0;
  };
  struct Restart {};  // playback begins, after a load or a seek
  // A change of a watched property (watched_properties.h).
  struct PropertyChange {
    std::uint64_t id = 0;  // the id of its row
    std::string name;
    base::JsonValue value;  // null when the change carries none
  };

  using Value = std::variant<FileStart, FileLoaded, FileEnd, Restart, PropertyChange>;
  Value value;
};

}  // namespace palomerine::core::player
