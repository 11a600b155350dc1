// event_sink.h: where a subsystem hands its news for the page. A sink is a
// callback taking one `Outbound` by value that ends in the shell's
// post_event (to the main thread); the app's services make the sinks, or hand
// post_event itself to the subsystems they start, and the producers keep
// copies. Any thread may call a sink, so whatever a sink captures must be
// safe to use from several threads; copying a sink gives another handle on
// the same destination.
#pragma once

#include <functional>
#include <utility>

#include "core/src/bridge/outbound.h"

namespace palomerine::core::bridge {

using EventSink = std::function<void(Outbound)>;

// Hands `event` to `sink`. A sink left empty (a subsystem run without a page,
// as tests run them) drops it.
inline void send_to_sink(const EventSink& sink, Outbound event) {
  if (sink) sink(std::move(event));
}

}  // namespace palomerine::core::bridge
