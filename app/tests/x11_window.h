// x11_window.h: the app's window on the test display as the X server and the
// window manager see it, through xdotool: finding it, its place and size,
// and driving the pointer. Needs a display: run under tests/rig/gui-session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/rig/process.h"

namespace palomerine::app::testing {

// Runs xdotool with `args`; a failure fails the test.
inline void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  const rig::CommandResult r = rig::run_command(args, std::chrono::seconds(10));
  EXPECT_TRUE(r.ok()) << rig::describe_command(args, r);
}

// The X window of the app's visible window, named "Palomerine"; "" when there
// is none. `wait` waits up to 10 s for it to appear.
inline std::string app_window_id(bool wait = false) {
  std::vector<std::string> args = {"xdotool", "search", "--onlyvisible", "--name", "^Palomerine$"};
  if (wait) args.insert(args.begin() + 2, "--sync");
  const rig::CommandResult found = rig::run_command(args, std::chrono::seconds(10));
  if (!found.ok()) return "";
  return found.out.substr(0, found.out.find('\n'));
}

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the window manager has the window now, in screen pixels.
inline WindowGeometry window_geometry(const std::string& window) {
  const rig::CommandResult r =
      rig::run_command({"xdotool", "getwindowgeometry", "--shell", window}, std::chrono::seconds(10));
  const auto value = [&](const std::string& name) {
    const std::size_t at = r.out.find(name + "=");
    return at == std::string::npos ? 0 : std::atoi(r.out.c_str() + at + name.size() + 1);
  };
  return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

}  // namespace palomerine::app::testing
