// frame_gui_test.cpp: the frame command on the real overlay: the video area
// takes the page's rectangle with its rounded corners, stacks over the page
// (under it when hidden or without a frame), slides between frames, and
// hostile sizes never reach GTK as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/src/shell/shell_commands.h"
#include "app/src/shell/video_frame.h"
#include "app/tests/shell_driver.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using core::bridge::VideoFrame;
using shell::ShellCommand;
using testing::ShellFixture;

VideoFrame frame(double x, double y, double w, double h) {
  VideoFrame f;
  f.x = x;
  f.y = y;
  f.width = w;
  f.height = h;
  return f;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_display()) GTEST_SKIP() << "no DISPLAY: run under tests/rig/gui-session";
    ASSERT_TRUE(fixture_.start());
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_width(area()) > 100; }));
  }

  void place(std::optional<VideoFrame> f) {
    shell::run_shell_command(fixture_.shell_ref(), ShellCommand::Frame{std::move(f)});
  }

  GtkWidget* area() { return GTK_WIDGET(fixture_.shell().video_area.get()); }
  GtkWidget* overlay() { return GTK_WIDGET(fixture_.shell().overlay.get()); }

  // The area's allocation in the overlay, once the overlay has laid it out.
  std::array<int, 4> bounds() {
    pump_layout();
    graphene_rect_t r;
    if (!gtk_widget_compute_bounds(area(), overlay(), &r)) return {-1, -1, -1, -1};
    return {int(std::lround(r.origin.x)), int(std::lround(r.origin.y)), int(std::lround(r.size.width)),
            int(std::lround(r.size.height))};
  }

  // One frame of the frame clock: the overlay lays out what was queued.
  void pump_layout() { EXPECT_TRUE(testing::pump_a_frame(overlay())) << "no frame"; }

  bool over_page() { return gtk_widget_get_next_sibling(area()) == nullptr; }

  std::string css() { return testing::css_text(fixture_.shell().video_css.get()); }

  ShellFixture fixture_;
};

TEST_F(FrameTest, TheAreaTakesTheFrameAndStacksOverThePage) {
  VideoFrame f = frame(40, 30, 320, 180);
  f.radius = 12;
  place(f);
  EXPECT_EQ(bounds(), (std::array<int, 4>{40, 30, 320, 180}));
  EXPECT_TRUE(over_page());
  // GTK writes the rule back in its own form.
  EXPECT_NE(css().find("border-top-left-radius: 12px"), std::string::npos) << css();
  EXPECT_NE(css().find("border-bottom-right-radius: 0"), std::string::npos) << css();

  f.hidden = true;
  place(f);
  EXPECT_FALSE(over_page());
  EXPECT_EQ(gtk_widget_get_next_sibling(area()), GTK_WIDGET(fixture_.view()));
  EXPECT_EQ(bounds(), (std::array<int, 4>{40, 30, 320, 180}));

  place(std::nullopt);  // fills the window under the page again
  EXPECT_FALSE(over_page());
  EXPECT_EQ(bounds(), (std::array<int, 4>{0, 0, gtk_widget_get_width(overlay()), gtk_widget_get_height(overlay())}));
  EXPECT_EQ(css().find("12px"), std::string::npos) << css();
}

TEST_F(FrameTest, FramesSlideWhenTheyAskTo) {
  place(frame(0, 0, 200, 100));
  VideoFrame to = frame(600, 300, 100, 50);
  to.animate = true;
  const auto start = std::chrono::steady_clock::now();
  place(to);
  EXPECT_TRUE(*fixture_.shell().animating);
  // The size changes at once; the place moves over 220 ms, never back and
  // never further than the time since the start allows (the loop's pace is
  // the machine's: each frame is checked against the time it was seen).
  int frames = 0;
  int last_x = 0;
  while (*fixture_.shell().animating && frames < 1000) {
    const auto now = bounds();
    const double t = std::min(1.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - start) / 220ms);
    ++frames;
    EXPECT_EQ(now[2], 100);
    EXPECT_GE(now[0], last_x);
    EXPECT_LE(now[0], std::lround(600 * shell::frame_slide_progress(t)) + 1) << "ahead of its time";
    last_x = now[0];
  }
  EXPECT_FALSE(*fixture_.shell().animating);
  EXPECT_EQ(bounds(), (std::array<int, 4>{600, 300, 100, 50}));
}

TEST_F(FrameTest, HostileSizesAreHeldBeforeGtkSeesThem) {
  const int complaints = testing::gtk_complaints();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    VideoFrame f;
    std::array<int, 4> expected;
  } kCases[] = {
      {frame(10, 10, 0, 0), {10, 10, 1, 1}},
      {frame(10, 10, -300, -5), {10, 10, 1, 1}},
      {frame(nan, nan, nan, nan), {0, 0, 1, 1}},
  };
  for (const auto& c : kCases) {
    VideoFrame f = c.f;
    f.radius = -3;
    f.bottom_radius = nan;
    place(f);
    EXPECT_EQ(bounds(), c.expected);
  }
  pump_layout();
  EXPECT_EQ(testing::gtk_complaints(), complaints);
}

}  // namespace
}  // namespace palomerine::app
