// x11_screen.h: the app's window on the test display as the X server and the
// window manager see it, from outside the app: finding it and its place and
// size (xdotool), reading the screen's pixels (ffmpeg's X11 capture), and
// whether mpv by itself shows a picture on this display.
// Needs a display: run under tests/rig/gui-session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/rig/process.h"

namespace palomerine::rig {

// Runs xdotool with `args`; a failure fails the test.
inline void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  const CommandResult r = run_command(args, std::chrono::seconds(10));
  EXPECT_TRUE(r.ok()) << describe_command(args, r);
}

// The X window of the app's visible window, named "Palomerine"; "" when there
// is none. `wait` waits up to a minute for it to appear: a loaded machine
// may take that long to start the app and map its window.
inline std::string app_window_id(bool wait = false) {
  std::vector<std::string> args = {"xdotool", "search", "--onlyvisible", "--name", "^Palomerine$"};
  if (wait) args.insert(args.begin() + 2, "--sync");
  const CommandResult found = run_command(args, std::chrono::seconds(wait ? 60 : 10));
  if (!found.ok()) return "";
  return found.out.substr(0, found.out.find('\n'));
}

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the window manager has the window now, in screen pixels.
inline WindowGeometry window_geometry(const std::string& window) {
  const CommandResult r =
      run_command({"xdotool", "getwindowgeometry", "--shell", window}, std::chrono::seconds(10));
  const auto value = [&](const std::string& name) {
    const std::size_t at = r.out.find(name + "=");
    return at == std::string::npos ? 0 : std::atoi(r.out.c_str() + at + name.size() + 1);
  };
  return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

inline std::string rgb_text(const std::optional<Rgb>& colour) {
  if (!colour) return "(unreadable)";
  return std::to_string(colour->r) + "," + std::to_string(colour->g) + "," + std::to_string(colour->b);
}

inline bool is_red(const std::optional<Rgb>& colour) {
  return colour && colour->r > 200 && colour->g < 60 && colour->b < 60;
}

// The pixels of a rectangle of the screen as the X server has it, RGB byte
// triples row by row, read with ffmpeg's X11 capture (the pointer left out);
// "" when it cannot be read.
inline std::string screen_rectangle(int x, int y, int width, int height) {
  const char* display = std::getenv("DISPLAY");
  const CommandResult grab = run_command(
      {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
       std::to_string(width) + "x" + std::to_string(height), "-i",
       std::string(display ? display : ":0") + "+" + std::to_string(x) + "," + std::to_string(y), "-frames:v", "1",
       "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
      std::chrono::seconds(10));
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  return grab.ok() && grab.out.size() == size ? grab.out : std::string();
}

// One pixel of the screen; none when it cannot be read.
inline std::optional<Rgb> screen_pixel(int x, int y) {
  const std::string pixel = screen_rectangle(x, y, 1, 1);
  if (pixel.empty()) return std::nullopt;
  const auto byte = [&](int i) { return static_cast<int>(static_cast<unsigned char>(pixel[i])); };
  return Rgb{byte(0), byte(1), byte(2)};
}

// The pixel in the middle of the app's window on the screen.
inline std::optional<Rgb> middle_of_app_window() {
  const std::string window = app_window_id();
  if (window.empty()) return std::nullopt;
  const WindowGeometry geometry = window_geometry(window);
  return screen_pixel(geometry.x + geometry.width / 2, geometry.y + geometry.height / 2);
}

// Whether mpv by itself, in a window of its own, shows `red_video` red on
// this display now.
inline bool mpv_shows_red_once(const std::string& red_video) {
  std::thread mpv([&] {
    run_command({"mpv", "--no-config", "--vo=gpu", "--gpu-context=x11egl", "--ao=null", "--geometry=640x480+0+0",
                 "--length=3", red_video},
                std::chrono::seconds(20));
  });
  // The middle of mpv's window, whatever frame the window manager adds.
  bool red = false;
  for (int attempt = 0; attempt < 12 && !red; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    red = is_red(screen_pixel(320, 240));
  }
  mpv.join();
  return red;
}

// Whether mpv shows `red_video` red here every time: three plays out of
// three. Some software OpenGL stacks give mpv's video black frames now and
// then (seen with Debian 13's Mesa llvmpipe and mpv 0.40 under Xvfb); there,
// a check of our picture has nothing to stand on. Asked once per process; a
// test whose picture stays black asks mpv_shows_red_once again before it
// calls that a fault of ours.
inline bool mpv_shows_red_here(const std::string& red_video) {
  static const bool shows = [&] {
    for (int play = 0; play < 3; ++play) {
      if (!mpv_shows_red_once(red_video)) return false;
    }
    return true;
  }();
  return shows;
}

}  // namespace palomerine::rig
