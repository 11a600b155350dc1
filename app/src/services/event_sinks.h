// event_sinks.h: the sinks the services hand to the players. The embedded
// player's sink keeps the screen awake while a video plays, asks for a
// redraw of the video area when the player goes idle, withholds the video
// area's own events, shows the rest to the now-playing hub and posts them to
// the page; the external players' sink shows every event to the hub and
// posts it; media keys go to the page as they are. Made at start-up, the
// embedded player's on the "player-start" thread along with the player, the
// external players' on the main thread; called from any thread.
#pragma once

#include <functional>

#include "core/src/bridge/event_sink.h"

namespace palomerine::app::services {

// Lent each delivered event before it is posted, on the caller's thread.
using EventObserver = std::function<void(const core::bridge::Outbound&)>;

// `queue_redraw` must be safe from any thread (it posts to the main loop).
core::bridge::EventSink make_player_sink(EventObserver observe, std::function<void()> queue_redraw);

core::bridge::EventSink make_external_sink(EventObserver observe);

// The media controls' key sink: any thread; the key reaches the page as a
// "media-key" event.
void post_media_key(core::bridge::MediaKey key);

}  // namespace palomerine::app::services
