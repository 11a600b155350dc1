// event_sinks.h: the sinks the shell hands to the players. The embedded
// player's sink keeps the screen awake while a video plays, asks for a
// redraw of the video area when the player goes idle, withholds the video
// area's own events, shows the rest to the now-playing hub and posts them to
// the page; the external players' sink shows every event to the hub and
// posts it. Made on the main thread at start-up; called from any thread.
#pragma once

#include <functional>

#include "core/src/bridge/event_sink.h"

namespace palomerine::app::shell {

// Lent each delivered event before it is posted, on the caller's thread.
using EventObserver = std::function<void(const core::bridge::Outbound&)>;

// `queue_redraw` must be safe from any thread (it posts to the main loop).
core::bridge::EventSink make_player_sink(EventObserver observe, std::function<void()> queue_redraw);

core::bridge::EventSink make_external_sink(EventObserver observe);

}  // namespace palomerine::app::shell
