// event_script.h: an event for the page as the script that hands it over,
// "window.__palomerineAppReceive?.(" + the event's JSON + ")", and the two
// ways to deliver it: posted to the main loop (any thread) or evaluated at
// once (main thread). A page that has not defined the function yet ignores
// the event.
#pragma once

#include <memory>
#include <string>

#include "core/src/bridge/outbound.h"

namespace palomerine::app::shell {

struct Shell;

std::string event_script(const core::bridge::Outbound& event);

// The plain sink: any thread; the event reaches the page on a later turn of
// the main loop, after what was posted before it.
void post_event(core::bridge::Outbound event);

// Main thread: the script is handed to the web view before this returns,
// ahead of events still waiting in the loop.
void send_event_now(const std::shared_ptr<Shell>& shell, const core::bridge::Outbound& event);

}  // namespace palomerine::app::shell
