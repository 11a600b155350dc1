// event_script.h: an event for the page as the script that hands it over,
// "window.__palomerineAppReceive?.(" + the event's JSON + ")". A page that
// has not defined the function yet ignores the event. Posting it goes
// through main_task.h, running it at once through shell_commands.h. Any
// thread.
#pragma once

#include <string>

#include "core/src/bridge/outbound.h"

namespace palomerine::app::shell {

std::string event_script(const core::bridge::Outbound& event);

}  // namespace palomerine::app::shell
