// frame_gui_test.cpp: the frame command on the real overlay: the video area
// takes the page's rectangle with its rounded corners, stacks over the page
// (under it when hidden or without a frame), slides between frames, and
// hostile sizes never reach GTK as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/src/shell/shell_commands.h"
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

  // A few frames of the frame clock: the overlay lays its children out.
  void pump_layout() { testing::pump_for(60ms); }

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
  place(to);
  EXPECT_TRUE(*fixture_.shell().animating);
  // The size changes at once; the place moves over 220 ms.
  testing::pump_for(60ms);
  const auto mid = bounds();
  EXPECT_EQ(mid[2], 100);
  EXPECT_GT(mid[0], 0);
  EXPECT_LT(mid[0], 600);
  EXPECT_TRUE(testing::pump_until([&] { return !*fixture_.shell().animating; }, 2s));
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
  testing::pump_for(100ms);
  EXPECT_EQ(testing::gtk_complaints(), complaints);
}

}  // namespace
}  // namespace palomerine::app
