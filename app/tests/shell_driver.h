// shell_driver.h: driving the real window in a GUI test. The test starts the
// shell with a configuration of its own (a temporary data folder and web
// folder), turns the main context itself until what it waits for happens,
// runs scripts in the page and reads their results, and ends the run.
// Needs a display: run under tests/rig/gui-session.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/src/main/app_parts.h"
#include "app/src/services/services.h"
#include "app/src/shell/gtk_shell.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/shell.h"
#include "app/tests/main_context.h"
#include "app/tests/temp_dir.h"

namespace palomerine::app::testing {

using namespace std::chrono_literals;

inline bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

#define SKIP_WITHOUT_DISPLAY() \
  if (!::palomerine::app::testing::have_display()) GTEST_SKIP() << "no DISPLAY: run under tests/rig/gui-session"

// Warnings and criticals that GTK and GDK logged in this process: GTK's
// complaints about what it was handed. Counted from the first window on.
inline std::atomic<int>& gtk_complaints() {
  static std::atomic<int> count{0};
  return count;
}

inline void count_gtk_complaints() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_log_set_writer_func(
        [](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) -> GLogWriterOutput {
          if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
            for (gsize i = 0; i < n; ++i) {
              if (std::strcmp(fields[i].key, "GLIB_DOMAIN") != 0 || fields[i].length >= 0) continue;
              const char* domain = static_cast<const char*>(fields[i].value);
              if (std::strcmp(domain, "Gtk") == 0 || std::strcmp(domain, "Gdk") == 0) ++gtk_complaints();
            }
          }
          return g_log_writer_default(level, fields, n, nullptr);
        },
        nullptr, nullptr);
  });
}

// Turns the loop until the frame clock of `widget`'s window has ended a
// frame begun after this call: what was queued before has been laid out and
// drawn. False when no frame came within the limit.
inline bool pump_a_frame(GtkWidget* widget, std::chrono::milliseconds limit = 20s) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (!clock) return false;
  int frames = 0;
  const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &frames);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  const bool drawn = pump_until([&] { return frames > 0; }, limit);
  g_signal_handler_disconnect(clock, handler);
  return drawn;
}

// A style provider's text, as GTK writes it back.
inline std::string css_text(GtkCssProvider* provider) {
  char* text = gtk_css_provider_to_string(provider);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Awaits `body` as the body of an async function in the page and gives the
// JSON text of what it returns, or "error: ..." when it throws.
inline std::string page_call(WebKitWebView* view, const std::string& body) {
  struct Call {
    bool done = false;
    std::string result;
  } call;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Call*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          c->result = std::string("error: ") + error->message;
          g_error_free(error);
        } else {
          char* json = jsc_value_to_json(value, 0);
          c->result = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        c->done = true;
      },
      &call);
  pump_until([&] { return call.done; }, 20s);
  return call.done ? call.result : "error: no answer";
}

// One test's window: a temporary data folder and, unless the test gives one,
// a web folder with a page that records the events it receives.
class ShellFixture {
 public:
  ShellFixture() {
    count_gtk_complaints();
    std::filesystem::create_directories(data_dir());
    std::filesystem::create_directories(web_dir());
    // A small box in the corner and no background of its own: the view is
    // transparent, so the video area shows through everywhere else.
    write_file(web_dir() / "index.html",
               "<!doctype html><html><body><div style='width:40px;height:40px;background:#2050a0'></div>"
               "<script>window.__events = [];"
               "window.__palomerineAppReceive = (e) => window.__events.push(e);</script>"
               "</body></html>");
  }
  ~ShellFixture() { end(); }

  std::filesystem::path data_dir() const { return dir_.path() / "data"; }
  std::filesystem::path web_dir() const { return dir_.path() / "web"; }

  shell::ShellConfig config() const {
    shell::ShellConfig config;
    config.start_uri = "palomerine://localhost/";
    config.start_origin = "palomerine://localhost";
    config.data_dir = data_dir();
    config.web_root = web_dir();
    // The window's embedded player reads its configuration here, never the
    // user's own.
    auto paths = std::make_shared<platform::AppPaths>();
    paths->mpv_config_dir = dir_.path() / "config" / "mpv";
    paths->logs_dir = data_dir() / "logs";
    paths->log_file = paths->logs_dir / "test.log";
    paths->players_file = dir_.path() / "config" / "players.json";
    paths->subtitles_dir = data_dir() / "subtitles";
    paths->downloads_file = data_dir() / "downloads.json";
    paths->default_downloads_dir = dir_.path() / "downloads";
    paths->upscaling_shader = data_dir() / "upscaling.glsl";
    config.paths = std::move(paths);
    return config;
  }

  // Starts the window and waits until the page has loaded.
  bool start(std::optional<shell::ShellConfig> given = std::nullopt) {
    run_ = start_app_parts(given ? std::move(*given) : config());
    shell_ = shell::current_shell();
    // Before the start page the view shows a blank document that is complete too.
    return pump_until(
        [this] { return call("return location.protocol + document.readyState") == "\"palomerine:complete\""; },
        30s);
  }

  // The end of the run, as after the loop: `SHELL` emptied, window released.
  void end() {
    shell_.reset();
    if (run_) end_app_parts(std::move(run_));
  }

  shell::Shell& shell() { return *shell_; }
  const std::shared_ptr<shell::Shell>& shell_ref() { return shell_; }
  WebKitWebView* view() { return shell_->web_view.get(); }
  GtkWindow* window() { return shell_->window.get(); }
  shell::ShellRun& run() { return shell_run(*run_); }
  app::services::Services& services() { return app_services(*run_); }

  std::string call(const std::string& body) { return page_call(view(), body); }

 private:
  TempDir dir_;
  AppPartsPtr run_;
  std::shared_ptr<shell::Shell> shell_;
};

}  // namespace palomerine::app::testing
