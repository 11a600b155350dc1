/*
 * Builds the web view and the objects it depends on, and answers the page's requests for the
 * application scheme. The parts are made first and handed to the view as construction properties,
 * so the scheme, the storage folders, the start-up script and the settings are in place before
 * anything can load. Later, each scheme request reaches a handler that has the path resolved
 * against the web root and the thumbnail registry, then wraps the answer in a stream for the
 * engine. The only state the handler carries is its copy of the web root.
 */
#include "app/src/shell/web_engine.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string_view>

#include "app/src/shell/page_script.h"
#include "app/src/platform/linux/web_engine_folders.h"
#include "app/src/shell/scheme_routes.h"
#include "base/src/path_text.h"
#include "core/src/thumbnails/thumbnail_registry.h"

namespace palomerine::app::shell {
namespace {

constexpr const char* kScheme = "palomerine";

// Engine features the window runs without. A WebKit that does not know one
// never lists it, and nothing needs saying.
constexpr std::string_view kFeaturesOff[] = {
    "UseDamagingInformationForCompositing",
    "PropagateDamagingInformation",
    "UseSkiaForComposition",
};

// User data of the scheme handler. The registration owns it and deletes it through its destroy
// function, so it outlives the config it was copied from.
struct SchemeData {
  std::optional<std::filesystem::path> web_root;
};

std::optional<std::string> lookup_thumbnail(std::string_view key) {
  return core::thumbnails::thumbnail_registry().copy_jpeg(key);
}

void handle_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scheme = *static_cast<SchemeData*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  SchemeResponse answer = answer_scheme_path(path ? path : "", scheme.web_root, lookup_thumbnail);

  // Taken before the move below, after which the length of answer.body can no longer be relied on.
  const gsize length = answer.body.size();
  // The body moves to the heap so that GBytes can point at its characters without copying them;
  // the free function deletes the string when the last reference to the bytes goes.
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), length, [](gpointer b) { delete static_cast<std::string*>(b); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream has its own reference to the bytes, so this gives up only the local one.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // The engine keeps the content type above for documents only; as a header
  // it also reaches the page's fetch() and XMLHttpRequest answers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  // The engine takes its own references here and may read the stream after this function returns;
  // the two unrefs below release only the local ones.
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void switch_features_off(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  if (!features) return;
  const gsize count = webkit_feature_list_get_length(features);
  for (gsize i = 0; i < count; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (!feature) continue;
    // The list owns its features; this extra reference is paired with the unref at the end of the
    // loop body, so nothing in between may leave the loop early.
    webkit_feature_ref(feature);
    const char* id = webkit_feature_get_identifier(feature);
    for (std::string_view off : kFeaturesOff) {
      // The identifier is tested for null before the comparison, which would otherwise build a
      // string_view from a null pointer. Only an exact match switches a feature off.
      if (id && off == id) webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_unref(feature);
  }
  webkit_feature_list_unref(features);
}

using base::path_text;

}  // namespace

WebEngine make_web_engine(const WebEngineConfig& config) {
  WebEngine engine;
  engine.context.reset(webkit_web_context_new());
  webkit_web_context_register_uri_scheme(engine.context.get(), kScheme, handle_scheme_request,
                                         new SchemeData{config.web_root},
                                         [](gpointer d) { delete static_cast<SchemeData*>(d); });
  // Secure keeps the engine from treating the scheme's pages as insecure content; CORS-enabled
  // lets cross-origin requests to the scheme be made under the CORS rules.
  if (WebKitSecurityManager* security = webkit_web_context_get_security_manager(engine.context.get())) {
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  }

  // The temporary strings behind both c_str() calls live until the end of this statement, which is
  // long enough for the call.
  engine.session.reset(webkit_network_session_new(path_text(platform::web_engine_data_dir(config.data_dir)).c_str(),
                                                  path_text(platform::web_engine_cache_dir(config.data_dir)).c_str()));

  engine.content_manager.reset(webkit_user_content_manager_new());
  // The page's message shim, then its start-up script.
  const std::string user_script = page_user_script(config.init_script);
  // The two null lists are the allowed and blocked address patterns; with neither given, the
  // script is injected whatever page the top frame loads.
  WebKitUserScript* script = webkit_user_script_new(user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(engine.content_manager.get(), script);
  webkit_user_script_unref(script);

  engine.settings.reset(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(engine.settings.get(), config.devtools);
  switch_features_off(engine.settings.get());

  // The context, session and content manager can only be given while the view is being
  // constructed, so they must exist by now; setting them afterwards has no effect.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context.get(),
                                            "network-session", engine.session.get(), "user-content-manager",
                                            engine.content_manager.get(), "settings", engine.settings.get(), nullptr));
  // A new widget starts with a floating reference. Sinking it makes it one that the GRef owns;
  // otherwise the first container would take it and the GRef's release would be one too many.
  engine.web_view.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  // With alpha 0, whatever lies behind the view shows wherever the page paints nothing.
  const GdkRGBA transparent = {0.0f, 0.0f, 0.0f, 0.0f};
  webkit_web_view_set_background_color(engine.web_view.get(), &transparent);
  return engine;
}

}  // namespace palomerine::app::shell
