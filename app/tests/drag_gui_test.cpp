// drag_gui_test.cpp: the framed video area under a real pointer (xdotool) in
// the real window: a drag moves it and the page hears "grabbed", "moving" and
// "moved"; past the window's edges it stays inside; a click, or any press on
// a frame that is not draggable, is a "tap"; a hidden frame hears nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/src/shell/shell_commands.h"
#include "app/src/shell/video_gesture.h"
#include "app/tests/shell_driver.h"
#include "app/tests/x11_window.h"
#include "tests/rig/process.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using core::bridge::VideoFrame;
using shell::ShellCommand;
using testing::ShellFixture;

using testing::xdotool;

// A 320 × 180 frame at (40, 30) with rounded top corners.
VideoFrame frame(bool draggable, bool hidden = false) {
  VideoFrame f;
  f.x = 40;
  f.y = 30;
  f.width = 320;
  f.height = 180;
  f.radius = 12;
  f.draggable = draggable;
  f.hidden = hidden;
  return f;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('|', start), text.size());
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

class DragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_display()) GTEST_SKIP() << "no DISPLAY: run under tests/rig/gui-session";
    if (!rig::run_command({"xdotool", "version"}, 10s).ok()) GTEST_SKIP() << "no xdotool";
    xid_ = testing::start_window_on_screen(fixture_);
    ASSERT_NE(xid_, "");
  }

  void place(const VideoFrame& f) {
    shell::run_shell_command(fixture_.shell_ref(), ShellCommand::Frame{f});
    EXPECT_TRUE(testing::pump_a_frame(overlay()));
  }

  GtkWidget* overlay() { return GTK_WIDGET(fixture_.shell().overlay.get()); }
  const shell::VideoAreaState& area() { return *fixture_.shell().frame_state->area; }

  // Puts the pointer on the overlay's point (x, y): the X window is the
  // toplevel's surface, which may start before the window widget.
  void point_at(double x, double y) {
    graphene_point_t in_window;
    const graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    ASSERT_TRUE(gtk_widget_compute_point(overlay(), GTK_WIDGET(fixture_.window()), &point, &in_window));
    double dx = 0;
    double dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(fixture_.window()), &dx, &dy);
    xdotool({"mousemove", "--window", xid_, std::to_string(std::lround(in_window.x + dx)),
             std::to_string(std::lround(in_window.y + dy))});
    testing::pump_for(100ms);
  }

  // Presses on the area's middle and lets the gesture see the press.
  void press_on_area() {
    point_at(area().x + area().width / 2, area().y + area().height / 2);
    xdotool({"mousedown", "1"});
    testing::pump_until([&] { return area().phase == shell::DragPhase::Pressed; }, 20s);
  }

  // Moves the pointer by (dx, dy) in four steps, then lets go.
  void drag_by(int dx, int dy) {
    for (int step = 1; step <= 4; ++step) {
      const int x = dx * step / 4 - dx * (step - 1) / 4;
      const int y = dy * step / 4 - dy * (step - 1) / 4;
      xdotool({"mousemove_relative", "--", std::to_string(x), std::to_string(y)});
      testing::pump_for(60ms);
    }
    xdotool({"mouseup", "1"});
    // A press on the area ends with the release.
    testing::pump_until([&] { return area().phase == shell::DragPhase::Idle; }, 20s);
  }

  // The "player-frame" events the page received, as "moving 70,50".
  std::vector<std::string> page_events() {
    const std::string text = fixture_.call(
        "return window.__events.filter((e) => e.type === 'player-frame')"
        ".map((e) => e.event + ('x' in e ? ' ' + e.x + ',' + e.y : '')).join('|')");
    if (text.size() < 2 || text.front() != '"') return {text};
    return split(text.substr(1, text.size() - 2));
  }

  // Waits for the page to hear the end of a gesture.
  std::vector<std::string> page_events_until(const std::string& last) {
    std::vector<std::string> events;
    testing::pump_until(
        [&] {
          events = page_events();
          return !events.empty() && events.back().rfind(last, 0) == 0;
        },
        20s);
    return events;
  }

  std::string css() { return testing::css_text(fixture_.shell().video_css.get()); }

  ShellFixture fixture_;
  std::string xid_;
};

TEST_F(DragTest, ADragMovesTheAreaAndThePageHearsIt) {
  place(frame(true));
  ASSERT_NE(css().find("border-bottom-right-radius: 0"), std::string::npos) << css();
  press_on_area();
  ASSERT_EQ(area().phase, shell::DragPhase::Pressed);
  drag_by(40, 20);

  const std::vector<std::string> events = page_events_until("moved");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), "grabbed");
  for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].rfind("moving ", 0), 0u) << events[i];
  EXPECT_EQ(events.back(), "moved 80,50");
  EXPECT_EQ(area().x, 80);
  EXPECT_EQ(area().y, 50);
  EXPECT_EQ(area().phase, shell::DragPhase::Idle);
  // All four corners are rounded once the area is grabbed.
  EXPECT_NE(css().find("border-bottom-right-radius: 12px"), std::string::npos) << css();
  graphene_rect_t r;
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(fixture_.shell().video_area.get()), overlay(), &r));
  EXPECT_EQ(std::lround(r.origin.x), 80);
  EXPECT_EQ(std::lround(r.origin.y), 50);
}

TEST_F(DragTest, PastTheEdgesTheAreaStaysInTheWindow) {
  place(frame(true));
  const int width = gtk_widget_get_width(overlay());
  const int height = gtk_widget_get_height(overlay());
  // The pointer stops at the screen's edge, well beyond the window's.
  press_on_area();
  drag_by(2000, 2000);
  EXPECT_EQ(page_events_until("moved").back(),
            "moved " + std::to_string(width - 320) + "," + std::to_string(height - 180));

  press_on_area();
  drag_by(-2000, -2000);
  EXPECT_EQ(page_events_until("moved").back(), "moved 0,0");
  EXPECT_EQ(area().x, 0);
  EXPECT_EQ(area().y, 0);
}

TEST_F(DragTest, PressesThatDoNotDragAreTaps) {
  const struct {
    const char* name;
    bool draggable;
    int travel;  // how far the pointer goes while pressed
  } kCases[] = {
      {"a click on a draggable frame", true, 0},
      {"3 px on a draggable frame", true, 3},
      {"a long way on a frame that is not draggable", false, 80},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fixture_.call("window.__events = []");
    place(frame(c.draggable));
    press_on_area();
    drag_by(c.travel, 0);
    EXPECT_EQ(page_events_until("tap"), std::vector<std::string>{"tap"});
    EXPECT_EQ(area().x, 40);
  }
}

TEST_F(DragTest, AHiddenFrameHearsNothing) {
  place(frame(true, true));
  point_at(200, 120);
  xdotool({"mousedown", "1"});
  // The press goes to the page, which lies over the area.
  ASSERT_TRUE(testing::pump_until([&] { return fixture_.shell().last_press.has_value(); }, 20s));
  EXPECT_EQ(area().phase, shell::DragPhase::Idle);
  drag_by(60, 40);
  testing::pump_for(200ms);
  EXPECT_EQ(page_events(), std::vector<std::string>{});
  EXPECT_EQ(area().x, 40);
}

TEST_F(DragTest, WithoutASinkTheEventsAreDropped) {
  fixture_.shell().gesture_sink->sink.reset();
  place(frame(true));
  press_on_area();
  drag_by(40, 0);
  testing::pump_for(200ms);
  EXPECT_EQ(area().x, 80);  // the drag itself still works
  EXPECT_EQ(page_events(), std::vector<std::string>{});
}

}  // namespace
}  // namespace palomerine::app
