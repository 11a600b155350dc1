#include "app/src/shell/script_messages.h"

#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <string>
#include <utility>

#include "core/src/bridge/inbound_report.h"

namespace palomerine::app::shell {
namespace {

// The page's side, in the page's own world: window.ipc hands each text to a
// DOM event on the top window. Frames of another origin cannot reach that
// window, and they have no message handler of their own to post to.
constexpr const char* kPageSide =
    "(() => { const post = (message) => window.dispatchEvent(new CustomEvent('palomerine-ipc', "
    "{ detail: String(message) })); window.ipc = Object.freeze({ postMessage: post }); })();";

// The bridge's side, in the bridge world of the top frame only.
constexpr const char* kBridgeSide =
    "window.addEventListener('palomerine-ipc', (event) => { if (typeof event.detail === 'string') "
    "window.webkit.messageHandlers.ipc.postMessage(event.detail); });";

struct IntakeState {
  GWeakRef web_view;
  PageMessage take;
};

void on_script_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto& state = *static_cast<IntakeState*>(data);
  std::string page_uri;
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&state.web_view))) {
    if (const char* uri = webkit_web_view_get_uri(view)) page_uri = uri;
    g_object_unref(view);
  }
  // A value that gives no text (its conversion raised) is dropped like an
  // unreadable one.
  gchar* text = value ? jsc_value_to_string(value) : nullptr;
  if (!text) {
    core::bridge::report_inbound_failure("", "the message is not text");
    return;
  }
  const std::string message = text;
  g_free(text);
  if (state.take) state.take(page_uri, message);
}

void add_script(WebKitUserContentManager* manager, const char* source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

void connect_script_messages(WebKitUserContentManager* manager, WebKitWebView* web_view, PageMessage take) {
  auto* state = new IntakeState{{}, std::move(take)};
  g_weak_ref_init(&state->web_view, web_view);
  // The manager lives as long as the window; the state goes with it.
  g_object_set_data_full(G_OBJECT(manager), "palomerine-intake", state, [](gpointer d) {
    auto* s = static_cast<IntakeState*>(d);
    g_weak_ref_clear(&s->web_view);
    delete s;
  });
  g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_script_message), state);
  webkit_user_content_manager_register_script_message_handler(manager, "ipc", kBridgeWorld);
  add_script(manager, kPageSide, nullptr);
  add_script(manager, kBridgeSide, kBridgeWorld);
}

}  // namespace palomerine::app::shell
