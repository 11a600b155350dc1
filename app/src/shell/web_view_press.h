// web_view_press.h: pointer presses in the page. The back and forward mouse
// buttons go back and forward in the page's history; any other press is
// remembered in the shell as the last press, from which the page's window
// moves and resizes start. The press is not claimed: the page gets it as
// usual. Main thread only.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace palomerine::app::shell {

// Adds a click gesture for every button, in the capture phase, to the web view.
void connect_web_view_press(WebKitWebView* web_view);

}  // namespace palomerine::app::shell
