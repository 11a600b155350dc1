// script_intake.h: the page's requests coming in. The page posts each request
// as one JSON text with window.ipc.postMessage; the text reaches the script
// message handler "ipc", is read into an `Inbound` and handed to the
// dispatcher in the same call. Only the top frame of the application's own
// page can post: the handler lives in a script world of its own that only
// the top frame's bridge script sees, and the page's address must still have
// the start origin. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "app/src/main/dispatch.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace palomerine::app {

// The script world that holds the message handler.
inline constexpr const char* kBridgeWorld = "palomerine-bridge";

// One posted text from a page at `page_uri`: checked, read, then dispatched,
// or logged (once per request type) and dropped. Never answers the page itself.
void take_script_message(std::string_view page_uri, std::string_view start_origin, std::string_view text,
                         const DispatchContext& context);

// Registers "ipc" in the bridge world, adds the two scripts that carry the
// page's posts into that world (top frame only) and connects the intake.
// Call after the page's own start-up script has been added, so that the
// page's `window.ipc` is the one that reaches the bridge.
void connect_script_intake(WebKitUserContentManager* manager, WebKitWebView* web_view, std::string start_origin,
                           DispatchContext context);

}  // namespace palomerine::app
