// video_frame_test.cpp: how frames from the page move the video area: when a
// frame slides and when it jumps, the slide's curve and end, the corner
// style text, and the bounds that keep hostile numbers away from GTK.
#include "app/src/shell/video_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace palomerine::app::shell {
namespace {

using core::bridge::VideoFrame;

VideoFrame frame(double x, double y, double w, double h, bool animate = false, bool hidden = false) {
  VideoFrame f;
  f.x = x;
  f.y = y;
  f.width = w;
  f.height = h;
  f.animate = animate;
  f.hidden = hidden;
  return f;
}

TEST(VideoFrame, TheFirstFrameAfterNoneJumps) {
  VideoFrameState state;
  // The frame asks to animate, but there is no earlier area to slide from. The result false means
  // that no slide started, not that the frame was refused.
  EXPECT_FALSE(apply_video_frame(state, frame(10, 20, 320, 180, true), 1000));
  ASSERT_TRUE(state.area);
  EXPECT_EQ(video_area_rectangle(*state.area), (AreaRectangle{10, 20, 320, 180}));
  EXPECT_FALSE(state.area->animation_start);
  // An empty frame takes the area away, so the next frame would again count as a first one.
  EXPECT_FALSE(apply_video_frame(state, std::nullopt, 2000));
  EXPECT_FALSE(state.area);
}

TEST(VideoFrame, SlidesOnlyBetweenShownFramesThatAskForIt) {
  const struct {
    const char* name;
    bool first_hidden;
    bool animate;
    bool second_hidden;
    bool slides;
  } kCases[] = {
      {"shown to shown, animate", false, true, false, true},
      {"shown to shown, no animate", false, false, false, false},
      {"from a hidden frame", true, true, false, false},
      {"to a hidden frame", false, true, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoFrameState state;
    apply_video_frame(state, frame(0, 0, 100, 100, false, c.first_hidden), 0);
    // The return value and animation_start must agree: both tell whether a slide is now running.
    EXPECT_EQ(apply_video_frame(state, frame(200, 100, 50, 40, c.animate, c.second_hidden), 1000), c.slides);
    // The size never slides; the place starts where the area was, or jumps.
    EXPECT_EQ(state.area->width, 50);
    EXPECT_EQ(state.area->x, c.slides ? 0 : 200);
    EXPECT_EQ(state.area->animation_start.has_value(), c.slides);
  }
}

TEST(VideoFrame, TheSlideFollowsItsCurveAndEndsAtTheTarget) {
  VideoFrameState state;
  apply_video_frame(state, frame(0, 0, 100, 100), 0);
  ASSERT_TRUE(apply_video_frame(state, frame(1000, -500, 100, 100, true), 1'000'000));
  // This reading is 1 ms before the start; taken as it is, it would give a negative elapsed time.
  EXPECT_TRUE(step_frame_slide(state, 999'000));  // a clock reading before the start counts as the start
  EXPECT_NEAR(state.area->x, 0, 1e-3);
  EXPECT_TRUE(step_frame_slide(state, 1'110'000));  // half the time: the ease-out is well past half the way
  // The reading 1,110,000 is 110,000 µs after the start and is taken as half of kFrameSlideMicros,
  // so changing that constant means changing this number too.
  EXPECT_NEAR(state.area->x, 1000 * frame_slide_progress(0.5), 1e-9);
  EXPECT_GT(state.area->x, 800);
  EXPECT_LT(state.area->y, -400);

  // A new frame mid-slide starts from where the area is now.
  const double reached = state.area->x;
  ASSERT_TRUE(apply_video_frame(state, frame(0, 0, 100, 100, true), 1'110'000));
  EXPECT_EQ(state.area->from_x, reached);
  // The closing step puts the area exactly on the target and still returns false, so false does
  // not mean that the area stayed where it was.
  EXPECT_FALSE(step_frame_slide(state, 1'110'000 + kFrameSlideMicros));
  EXPECT_EQ(video_area_rectangle(*state.area), (AreaRectangle{0, 0, 100, 100}));
  EXPECT_FALSE(state.area->animation_start);
  EXPECT_FALSE(step_frame_slide(state, 2'000'000));  // nothing runs any more
}

TEST(VideoFrame, TheCurveRunsFromZeroToOneAndOnlyForward) {
  EXPECT_NEAR(frame_slide_progress(0.0), 0.0, 1e-6);
  EXPECT_NEAR(frame_slide_progress(1.0), 1.0, 1e-6);
  double last = 0.0;
  // Equal neighbours are allowed, a step back is not. Since last starts at 0, the first sample may
  // not dip below zero either.
  for (int i = 1; i <= 100; ++i) {
    const double p = frame_slide_progress(i / 100.0);
    EXPECT_GE(p, last);
    last = p;
  }
}

TEST(VideoFrame, CornerStyleText) {
  // The first argument goes to the two top corners and the second to the two bottom ones,
  // following the CSS order that runs clockwise from the top left.
  EXPECT_EQ(video_css_text(12, 0), "#video { border-radius: 12px 12px 0px 0px; }");
  EXPECT_EQ(video_css_text(0, 0), "#video { border-radius: 0px 0px 0px 0px; }");
  EXPECT_EQ(video_css_text(12.5, 3), "#video { border-radius: 12.5px 12.5px 3px 3px; }");
  // Small values are written out in full decimals, without an exponent: 1e-7 becomes 0.0000001.
  EXPECT_EQ(video_css_text(0.1, 1e-7), "#video { border-radius: 0.1px 0.1px 0.0000001px 0.0000001px; }");
}

// The negative half tells the rounding rules apart: -10.5 gives -11 here, where rounding halves
// upwards would give -10. Position and size are rounded each by itself.
TEST(VideoFrame, RectanglesRoundHalfAwayFromZero) {
  VideoAreaState area;
  area.x = 10.5;
  area.y = -10.5;
  area.width = 99.4;
  area.height = 99.6;
  EXPECT_EQ(video_area_rectangle(area), (AreaRectangle{11, -11, 99, 100}));
}

// Positions are held to ±1,000,000 and sizes to 1 up to 16384; NaN becomes 0 for a position and 1
// for a size. The lower size bound also holds after rounding: a width of 0.4 would round to 0 but
// comes out as 1.
TEST(VideoFrame, HostileNumbersAreHeldToBounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    VideoFrame f;
    AreaRectangle rect;
  } kCases[] = {
      {"zero size", frame(5, 5, 0, 0), {5, 5, 1, 1}},
      {"negative size", frame(5, 5, -300, -1), {5, 5, 1, 1}},
      {"NaN everywhere", frame(nan, nan, nan, nan), {0, 0, 1, 1}},
      {"infinite", frame(inf, -inf, inf, inf), {1'000'000, -1'000'000, 16384, 16384}},
      {"huge", frame(1e300, 5, 1e300, 1e9), {1'000'000, 5, 16384, 16384}},
      {"tiny fraction", frame(0.2, 0.2, 0.4, 1.4), {0, 0, 1, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoFrameState state;
    apply_video_frame(state, c.f, 0);
    const AreaRectangle r = video_area_rectangle(*state.area);
    EXPECT_EQ(r, c.rect);
    // The sum is made in long long so that the check itself cannot overflow. With the bounds
    // above, the largest right edge is 1,000,000 + 16,384 = 1,016,384.
    EXPECT_LE(static_cast<long long>(r.x) + r.width, INT32_MAX);
  }
  VideoFrame radii = frame(0, 0, 100, 100);
  radii.radius = -4;
  radii.bottom_radius = nan;
  VideoFrameState state;
  apply_video_frame(state, radii, 0);
  // A negative radius and a NaN one both end as 0px. The check runs from the frame through the
  // state to the text, so it holds whichever of the two calls does the limiting.
  EXPECT_EQ(video_css_text(state.area->radius, state.area->bottom_radius),
            "#video { border-radius: 0px 0px 0px 0px; }");
}

}  // namespace
}  // namespace palomerine::app::shell
