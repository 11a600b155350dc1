// session_events.h: `SessionEvents`, the external player's face to the
// handlers of the events both players report (core/src/player/event_face.h):
// its kind, the run's sink and the run's throttle. It takes none of the
// embedded player's steps, so what the page and the log hear of mpv's events
// is the handlers' alone. One per run of "external-mpv", on that thread.
#pragma once

#include <utility>

#include "core/src/bridge/event_sink.h"
#include "core/src/player/event_face.h"

namespace palomerine::core::external {

class SessionEvents final : public player::EventFace {
 public:
  explicit SessionEvents(bridge::EventSink sink) : sink_(std::move(sink)) {}

  const player::PlayerKind& kind() const override { return player::kExternalPlayer; }
  void send(bridge::Outbound event) const override { bridge::send_to_sink(sink_, std::move(event)); }
  player::PropertyThrottle& property_throttle() override { return throttle_; }

 private:
  bridge::EventSink sink_;
  player::PropertyThrottle throttle_;
};

}  // namespace palomerine::core::external
