// web_view_handlers.h: the shell's answers to the web view and the window: a
// new page load stops what plays and makes the page say "links-ready" again;
// navigations stay in the web view only for the application's own pages
// (navigation_rule.h); new windows never open; the window's maximized and
// fullscreen changes reach the page at once; an activated window gives the
// page the keyboard. Main thread only.
#pragma once

#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace palomerine::app::shell {

struct WebViewHandlersConfig {
  std::string start_origin;
  std::function<void(const std::string&)> open_outside;  // open_with_xdg_open
  std::function<void()> stop_players;                    // on every new page load
};

// "load-changed" and "decide-policy" of the web view.
void connect_web_view_handlers(WebKitWebView* web_view, WebViewHandlersConfig config);

// "notify::is-active", "notify::maximized" and "notify::fullscreened" of the window.
void connect_window_notifications(GtkWindow* window);

}  // namespace palomerine::app::shell
