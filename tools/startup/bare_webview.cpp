// palomerine-bare-webview: the yardstick of the start-up benchmark. A window
// with one web view that loads its page from its own URI scheme and answers
// one script message, and nothing else: what any GTK and WebKit program
// pays to show a page that talks to it.
//
//   palomerine-bare-webview WEB_FOLDER [--stay MS] [--mpv LIBMPV]
//
// The page (written by the benchmark) posts "hello"; the program answers by
// calling the page's window.__answer(); the page then posts "answered T",
// T being the page's clock (milliseconds since the epoch) when the answer
// arrived, which the program prints as "answered T" and quits MS
// milliseconds later (0 by default). With --mpv, libmpv is loaded, created
// and initialized first, as the application does, so that idle memory can be
// compared with it.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Run {
  std::string folder;
  unsigned stay_ms = 0;
  GMainLoop* loop = nullptr;
  WebKitWebView* view = nullptr;
};

void serve_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto& run = *static_cast<Run*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  std::ifstream file;
  if (path.find("..") == std::string::npos) file.open(run.folder + path, std::ios::binary);
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::istreambuf_iterator<char>(file), {});
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), "text/html");
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean quit_loop(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_REMOVE;
}

void on_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  gchar* text = jsc_value_to_string(value);
  const std::string message = text ? text : "";
  g_free(text);
  if (message == "hello") {
    webkit_web_view_evaluate_javascript(run.view, "window.__answer()", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  } else if (message.rfind("answered ", 0) == 0) {
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    g_timeout_add(run.stay_ms, quit_loop, run.loop);
  }
}

// libmpv created and initialized as the application creates its player,
// without a window of its own; kept until the process ends.
bool start_mpv(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  using Create = void* (*)();
  using SetOption = int (*)(void*, const char*, const char*);
  using Initialize = int (*)(void*);
  auto create = reinterpret_cast<Create>(dlsym(handle, "mpv_create"));
  auto set_option = reinterpret_cast<SetOption>(dlsym(handle, "mpv_set_option_string"));
  auto initialize = reinterpret_cast<Initialize>(dlsym(handle, "mpv_initialize"));
  if (!create || !set_option || !initialize) return false;
  void* mpv = create();
  if (!mpv) return false;
  set_option(mpv, "vo", "libmpv");
  set_option(mpv, "idle", "yes");
  return initialize(mpv) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  const char* mpv = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stay") == 0 && i + 1 < argc) {
      run.stay_ms = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--mpv") == 0 && i + 1 < argc) {
      mpv = argv[++i];
    } else {
      run.folder = argv[i];
    }
  }
  if (run.folder.empty()) {
    std::fprintf(stderr, "usage: palomerine-bare-webview WEB_FOLDER [--stay MS] [--mpv LIBMPV]\n");
    return 2;
  }
  if (!gtk_init_check()) return 1;
  if (mpv && !start_mpv(mpv)) {
    std::fprintf(stderr, "libmpv did not start\n");
    return 1;
  }
  run.loop = g_main_loop_new(nullptr, FALSE);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "palomerine", serve_file, &run, nullptr);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_message), &run);
  webkit_user_content_manager_register_script_message_handler(manager, "ipc", nullptr);
  run.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          manager, nullptr));

  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 760);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(run.view));
  g_signal_connect_swapped(window, "close-request", G_CALLBACK(g_main_loop_quit), run.loop);
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(run.view, "palomerine://localhost/");
  g_main_loop_run(run.loop);
  return 0;
}
