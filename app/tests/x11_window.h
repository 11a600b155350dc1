// x11_window.h: the app's window on the test display, for tests that run the
// window in their own process: waiting, with the loop turning, until it is
// on the screen or where the window manager puts it. Finding it, its place
// and size, the screen's pixels and whether mpv shows a picture here come
// from tests/rig/x11_screen.h. Needs a display: run under
// tests/rig/gui-session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/shell_driver.h"
#include "tests/rig/process.h"
#include "tests/rig/x11_screen.h"

namespace palomerine::app::testing {

using rig::app_window_id;
using rig::is_red;
using rig::middle_of_app_window;
using rig::mpv_shows_red_here;
using rig::mpv_shows_red_once;
using rig::Rgb;
using rig::rgb_text;
using rig::screen_pixel;
using rig::screen_rectangle;
using rig::window_geometry;
using rig::WindowGeometry;
using rig::xdotool;

// Turns the loop until `window`, this process's, is on the screen and has
// drawn a frame since; gives its X window, "" when it never shows. The X
// server shows the window once the window manager has framed it; the loop
// turns meanwhile, as it serves the window manager too.
inline std::string pump_until_on_screen(GtkWindow* window) {
  std::string id;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while ((id = app_window_id()).empty() && std::chrono::steady_clock::now() < end) {
    pump_for(std::chrono::milliseconds(50));
  }
  if (!id.empty() && !pump_a_frame(GTK_WIDGET(window))) return "";
  return id;
}

// Starts `fixture`'s window at 800 × 500 and waits until it is on the
// screen; gives its X window, "" when it never shows.
inline std::string start_window_on_screen(ShellFixture& fixture) {
  write_file(fixture.data_dir() / "window.json", R"({"width":800,"height":500})");
  if (!fixture.start()) return "";
  if (!pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(fixture.window())) != FALSE; }, 60s)) return "";
  return pump_until_on_screen(fixture.window());
}

// Turns the loop until the window manager has `window` where `holds` says
// (it applies a drag's last motion when it gets to it), checking every 50 ms
// for up to 20 s; gives the geometry last seen.
inline WindowGeometry pump_until_geometry(const std::string& window,
                                          const std::function<bool(const WindowGeometry&)>& holds) {
  WindowGeometry seen = window_geometry(window);
  for (const auto end = std::chrono::steady_clock::now() + 20s; !holds(seen) && std::chrono::steady_clock::now() < end;
       seen = window_geometry(window)) {
    pump_for(std::chrono::milliseconds(50));
  }
  return seen;
}

}  // namespace palomerine::app::testing
