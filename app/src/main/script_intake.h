// script_intake.h: a request text the page posted (the shell's script
// messages, script_messages.h) is checked, read into an `Inbound` and handed
// to the dispatcher in the same call. Main thread only.
#pragma once

#include <string_view>

#include "app/src/main/dispatch.h"

namespace palomerine::app {

// One posted text from a page at `page_uri`: the page's address must still
// have the start origin; then the text is read and dispatched, or logged
// (once per request type) and dropped. Never answers the page itself.
void take_script_message(std::string_view page_uri, std::string_view start_origin, std::string_view text,
                         const DispatchContext& context);

}  // namespace palomerine::app
