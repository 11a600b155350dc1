// event_handlers.cpp: the events both players report.
#include "core/src/player/event_handlers.h"

#include <utility>
#include <variant>

#include "core/src/player/end_reason.h"
#include "core/src/player/event_face.h"
#include "core/src/player/player_state.h"

namespace palomerine::core::player {
namespace {

// The visitor for one event; std::visit needs an overload here for every alternative of the
// event's variant. FileEnd and PropertyChange are moved from, so their hooks must run before the
// moves.
struct Handle {
  EventFace& player;
  ThrottleClock::time_point now;

  void operator()(MpvEvent::FileStart&) const {
    player.on_file_start();
    player.send(player_event(player.kind(), "start"));
  }
  void operator()(MpvEvent::FileLoaded&) const {
    player.on_file_loaded();
    player.send(player_event(player.kind(), "loaded"));
  }
  void operator()(MpvEvent::FileEnd& end) const {
    // The hook may rewrite `end`, so the log line and the page's event are built only after it.
    player.on_file_end(end);
    log_file_end(player.kind(), end.reason, end.error);
    // Taken at every end, even one without an error, so that a cause left by this file cannot be
    // attached to the next one's failure.
    std::optional<std::string> cause = player.take_end_cause();
    // What the log showed explains a failure only.
    if (!end.error) cause.reset();
    player.send(parse_http_error_status(player.kind(), std::string(end_reason_text(end.reason)), std::move(end.error),
                                        std::move(cause)));
  }
  void operator()(MpvEvent::Restart&) const {
    player.on_restart();
    player.send(player_event(player.kind(), "restart"));
  }
  void operator()(MpvEvent::PropertyChange& change) const {
    player.on_property_change(change);
    std::optional<PropertyValue> passed =
        throttle_property(player.property_throttle(), std::move(change.name), std::move(change.value), now);
    // Empty means the throttle let nothing through now; a value it holds back goes out later
    // through send_throttled.
    if (passed) send_property(player, passed->first, passed->second);
  }
};

}  // namespace

void handle_mpv_event(EventFace& player, MpvEvent event, ThrottleClock::time_point now) {
  std::visit(Handle{player, now}, event.value);
}

// Must be called repeatedly by the thread that reads the events, or held values wait: nothing here
// sets a timer.
void send_throttled(EventFace& player, ThrottleClock::time_point now) {
  for (const auto& [name, value] : flush_throttled(player.property_throttle(), now)) send_property(player, name, value);
}

void send_property(EventFace& player, std::string_view name, const base::JsonValue& value) {
  if (std::optional<bridge::Outbound> event = apply_mpv_property(name, value, player.kind())) {
    player.send(std::move(*event));
  }
}

}  // namespace palomerine::core::player
