// event_sinks.h: the sinks the shell hands to the players. The embedded
// player's sink keeps the screen awake while a video plays, asks for a
// redraw of the video area when the player goes idle, withholds the video
// area's own events, shows the rest to the now-playing hub and posts them to
// the page; the external players' sink shows every event to the hub and
// posts it; media keys go to the page as they are. Made on the main thread
// at start-up; called from any thread.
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
