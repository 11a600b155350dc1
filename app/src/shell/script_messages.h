// script_messages.h: the page's requests coming in. The page posts each
// request as one JSON text with window.ipc.postMessage; the text reaches the
// script message handler "ipc" and goes on, in the same call, to the
// delegate's page message with the page's address. Only the top frame of the
// application's own page can post: the handler lives in a script world of
// its own that only the top frame's bridge script sees. Main thread only.
#pragma once

#include <functional>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace palomerine::app::shell {

// The script world that holds the message handler.
inline constexpr const char* kBridgeWorld = "palomerine-bridge";

// One posted text and the address of the page that posted it.
using PageMessage = std::function<void(std::string_view page_uri, std::string_view text)>;

// Registers "ipc" in the bridge world, adds the two scripts that carry the
// page's posts into that world (top frame only) and connects `take`. Call
// after the page's own start-up script has been added, so that the page's
// `window.ipc` is the one that reaches the bridge.
void connect_script_messages(WebKitUserContentManager* manager, WebKitWebView* web_view, PageMessage take);

}  // namespace palomerine::app::shell
