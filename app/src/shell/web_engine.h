// web_engine.h: the web engine behind the window's one web view: a web
// context serving the application scheme "palomerine" (secure and
// CORS-enabled), a network session keeping the engine's data and cache in
// the data folder, a user content manager injecting the page's start-up
// script, the settings, and the web view with a transparent background.
// Made once, on the main thread, before the start page loads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/src/shell/shell.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitSettings WebKitSettings;

namespace palomerine::app::shell {

struct WebEngineConfig {
  std::filesystem::path data_dir;                // the engine keeps "WebKit/data" and "WebKit/cache" here
  std::string init_script;                       // run in the top frame at document start
  bool devtools = false;                         // the web inspector
  std::optional<std::filesystem::path> web_root;  // what the scheme serves; none when the page comes from elsewhere
};

// Each field owns one reference, kept until the end of the run.
struct WebEngine {
  GRef<WebKitWebContext> context;
  GRef<WebKitNetworkSession> session;
  GRef<WebKitUserContentManager> content_manager;
  GRef<WebKitSettings> settings;
  GRef<WebKitWebView> web_view;
};

WebEngine make_web_engine(const WebEngineConfig& config);

}  // namespace palomerine::app::shell
