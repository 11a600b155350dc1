// web_view_handlers.h: the shell's answers to the web view and the window: a
// new page load stops what plays and makes the page say "links-ready" again;
// navigations stay in the web view only for the application's own pages
// (navigation_rule.h), and at start-up wait until the shell lets them
// through; new windows never open; the window's maximized and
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
  // Navigations wait, unanswered, until let_navigations_through: no page runs
  // before then.
  bool hold_navigations = false;
};

// "load-changed" and "decide-policy" of the web view.
void connect_web_view_handlers(WebKitWebView* web_view, WebViewHandlersConfig config);

// Decides the navigations held so far, in their order, and every later one at
// once. Nothing when the view's navigations were not held.
void let_navigations_through(WebKitWebView* web_view);

// "notify::is-active", "notify::maximized" and "notify::fullscreened" of the window.
void connect_window_notifications(GtkWindow* window);

}  // namespace palomerine::app::shell
