// window_move_gui_test.cpp: moving and resizing the window from the last
// press in the page, with a real window manager and a real pointer: the
// press is remembered, the window manager takes the drag over from it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/src/shell/shell_commands.h"
#include "app/tests/shell_driver.h"
#include "app/tests/x11_window.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using shell::ShellCommand;
using testing::ShellFixture;

using testing::window_geometry;
using testing::xdotool;

class WindowMove : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_display()) GTEST_SKIP() << "no DISPLAY: run under tests/rig/gui-session";
    if (!rig::run_command({"xdotool", "version"}, 10s).ok()) GTEST_SKIP() << "no xdotool";
    xid_ = testing::start_window_on_screen(fixture_);
    ASSERT_NE(xid_, "");
  }

  // Presses the first button at (x, y) of the window and lets GTK see it.
  void press_at(int x, int y) {
    xdotool({"mousemove", "--window", xid_, std::to_string(x), std::to_string(y)});
    xdotool({"mousedown", "1"});
    ASSERT_TRUE(testing::pump_until([&] { return fixture_.shell().last_press.has_value(); }, 20s));
  }

  // Drags the pointer by (dx, dy) in steps and lets go.
  void drag_by(int dx, int dy) {
    for (int step = 1; step <= 5; ++step) {
      xdotool({"mousemove_relative", "--", std::to_string(dx / 5), std::to_string(dy / 5)});
      testing::pump_for(60ms);
    }
    xdotool({"mouseup", "1"});
  }

  // The geometry once the window manager has applied the drag: each side
  // within 10 px of what is wanted.
  testing::WindowGeometry geometry_near(const testing::WindowGeometry& wanted) {
    return testing::pump_until_geometry(xid_, [&](const testing::WindowGeometry& g) {
      return std::abs(g.x - wanted.x) <= 10 && std::abs(g.y - wanted.y) <= 10 &&
             std::abs(g.width - wanted.width) <= 10 && std::abs(g.height - wanted.height) <= 10;
    });
  }

  ShellFixture fixture_;
  std::string xid_;
};

TEST_F(WindowMove, ADragMovesTheWindow) {
  const testing::WindowGeometry before = window_geometry(xid_);
  press_at(300, 20);
  EXPECT_EQ(fixture_.shell().last_press->button, 1u);
  EXPECT_GT(fixture_.shell().last_press->x, 250);  // in the web view's coordinates
  shell::run_shell_command(fixture_.shell_ref(), ShellCommand::WindowDrag{});
  drag_by(150, 100);
  const testing::WindowGeometry after = geometry_near({before.x + 150, before.y + 100, before.width, before.height});
  EXPECT_NEAR(after.x - before.x, 150, 10);
  EXPECT_NEAR(after.y - before.y, 100, 10);
  EXPECT_EQ(after.width, before.width);
}

TEST_F(WindowMove, BackAndForwardButtonsAreNoPress) {
  xdotool({"mousemove", "--window", xid_, "300", "200"});
  xdotool({"click", "8"});
  xdotool({"click", "9"});
  testing::pump_for(300ms);
  EXPECT_FALSE(fixture_.shell().last_press.has_value());
  xdotool({"click", "2"});
  ASSERT_TRUE(testing::pump_until([&] { return fixture_.shell().last_press.has_value(); }, 20s));
  EXPECT_EQ(fixture_.shell().last_press->button, 2u);
}

TEST_F(WindowMove, AResizeFromTheNorthEastEdge) {
  const testing::WindowGeometry before = window_geometry(xid_);
  // Inside the page near the corner: GTK keeps the window's own border.
  press_at(before.width - 30, 30);
  shell::run_shell_command(fixture_.shell_ref(), ShellCommand::WindowResize{shell::WindowEdge::NorthEast});
  drag_by(100, -50);
  const testing::WindowGeometry after =
      geometry_near({before.x, before.y - 50, before.width + 100, before.height + 50});
  EXPECT_NEAR(after.width - before.width, 100, 10);
  EXPECT_NEAR(after.height - before.height, 50, 10);
  EXPECT_NEAR(after.y - before.y, -50, 10);
}

}  // namespace
}  // namespace palomerine::app
