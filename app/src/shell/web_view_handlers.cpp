/*
 * Connects the web view's and the window's signals to the shell. Each navigation is put to the
 * navigation rule, and the answer is to let the engine load it, hand it to the outside opener, or
 * ignore it. While navigations are held, the policy handler only stores them, and letting them
 * through replays them by the same rule. The record with the config and the held list hangs on the
 * web view and is shared by its two handlers, while the window handlers find the shell through its
 * main-thread slot and do nothing when there is none.
 */
#include "app/src/shell/web_view_handlers.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <utility>
#include <vector>

#include "app/src/logging/log_targets.h"
#include "app/src/shell/shell_commands.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/navigation_rule.h"
#include "app/src/shell/shell.h"
#include "base/src/log.h"

namespace palomerine::app::shell {
namespace {

constexpr const char* kHandlersKey = "palomerine-web-view-handlers";

// A navigation decided later: the decision and what it was asked about.
struct HeldNavigation {
  GRef<WebKitPolicyDecision> decision;
  WebKitPolicyDecisionType type;
};

// Attached to the web view under kHandlersKey, which is how let_navigations_through finds it
// again. `holding` takes its first value from the config and is only ever cleared after that.
struct HandlersData {
  WebViewHandlersConfig config;
  bool holding = false;
  std::vector<HeldNavigation> held;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A load also signals its redirect, commit and finish; reacting to the start alone resets the
  // page's state and stops the players once per load.
  if (event != WEBKIT_LOAD_STARTED) return;
  if (auto shell = current_shell()) shell->links_ready = false;
  const auto& config = static_cast<HandlersData*>(data)->config;
  if (config.stop_players) config.stop_players();
}

// True when the decision was taken here; false leaves it to the engine's
// default, which lets the navigation go on.
bool decide_navigation(const WebViewHandlersConfig& config, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type) {
  // Response decisions are a different class and leave here, so the engine's default applies to
  // them.
  if (!WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (!action) return false;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (!request) return false;
  const char* uri_text = webkit_uri_request_get_uri(request);
  if (!uri_text) return false;
  const std::string uri = uri_text;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;

  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  const NavigationVerdict verdict = navigation_verdict(uri, config.start_origin, gesture);
  // Only a navigation in the view itself may go on. A link to one of the application's own pages
  // that asks for a new window also gets Load, but falls through to the ignore below, so no second
  // window opens.
  if (verdict == NavigationVerdict::Load && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return false;
  if (verdict == NavigationVerdict::OpenOutside && config.open_outside) config.open_outside(uri);
  if (verdict == NavigationVerdict::Refuse) LOG_WARN(kShellLogTarget, "refused to open " + uri);
  webkit_policy_decision_ignore(decision);
  return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& handlers = *static_cast<HandlersData*>(data);
  // TRUE tells the engine that the decision is dealt with, although it is only stored. The extra
  // reference keeps it alive and unanswered until it is used or ignored; the type is stored too,
  // because only the signal carries it.
  if (handlers.holding && type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    handlers.held.push_back({GRef<WebKitPolicyDecision>(WEBKIT_POLICY_DECISION(g_object_ref(decision))), type});
    return TRUE;
  }
  return decide_navigation(handlers.config, decision, type) ? TRUE : FALSE;
}

void on_active_changed(GObject* object, GParamSpec*, gpointer) {
  // The property changes on losing activation as well as on gaining it; only gaining it moves the
  // focus to the page.
  if (!gtk_window_is_active(GTK_WINDOW(object))) return;
  if (auto shell = current_shell()) gtk_widget_grab_focus(GTK_WIDGET(shell->web_view.get()));
}

void on_maximized_changed(GObject* object, GParamSpec*, gpointer) {
  if (auto shell = current_shell())
    send_event_now(shell, core::bridge::Outbound::WindowState{gtk_window_is_maximized(GTK_WINDOW(object)) != FALSE});
}

void on_fullscreened_changed(GObject* object, GParamSpec*, gpointer) {
  if (auto shell = current_shell())
    send_event_now(shell, core::bridge::Outbound::Fullscreen{gtk_window_is_fullscreen(GTK_WINDOW(object)) != FALSE});
}

}  // namespace

void connect_web_view_handlers(WebKitWebView* web_view, WebViewHandlersConfig config) {
  // One record per web view, released with it; a navigation still held then
  // is dropped with its decision, which the engine takes as refused.
  auto* data = new HandlersData;
  data->holding = config.hold_navigations;
  data->config = std::move(config);
  // The view owns the record from here on and deletes it through this function; the two handlers
  // below borrow the same pointer.
  g_object_set_data_full(G_OBJECT(web_view), kHandlersKey, data,
                         [](gpointer d) { delete static_cast<HandlersData*>(d); });
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), data);
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), data);
}

void let_navigations_through(WebKitWebView* web_view) {
  auto* data = static_cast<HandlersData*>(g_object_get_data(G_OBJECT(web_view), kHandlersKey));
  if (!data || !data->holding) return;
  // Cleared before the loop, so that a navigation arriving while the held ones are decided is
  // decided at once and not stored in a list that nobody would replay. For the same reason a
  // second call returns early.
  data->holding = false;
  // Decided in the order they came; deciding one may start another.
  const std::vector<HeldNavigation> held = std::exchange(data->held, {});
  for (const HeldNavigation& navigation : held) {
    // In the signal handler, false hands the choice back to the engine. Here the signal was
    // answered with TRUE long ago and no default is left, so false has to become an explicit use,
    // or the navigation would stay waiting.
    if (!decide_navigation(data->config, navigation.decision.get(), navigation.type)) {
      webkit_policy_decision_use(navigation.decision.get());
    }
  }
}

void connect_window_notifications(GtkWindow* window) {
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
  g_signal_connect(window, "notify::maximized", G_CALLBACK(on_maximized_changed), nullptr);
  g_signal_connect(window, "notify::fullscreened", G_CALLBACK(on_fullscreened_changed), nullptr);
}

}  // namespace palomerine::app::shell
