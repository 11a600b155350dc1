// video_drag_test.cpp: the drag gesture's steps on the frame state: when a
// press is a tap and when it becomes a drag, how the area is held inside the
// overlay, what a frame or a cancel in the middle of a drag does, and that
// pointer positions GTK cannot give sensibly change nothing.
#include "app/src/shell/video_drag.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/src/number_text.h"

namespace palomerine::app::shell {
namespace {

using core::bridge::Outbound;
using core::bridge::VideoFrame;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A shown frame at (100, 100), 200 × 100.
VideoFrame frame(bool draggable = true, bool hidden = false, double width = 200) {
  // Radii and animate keep the defaults of VideoFrame; a test that needs them sets them on the
  // returned copy.
  VideoFrame f;
  f.x = 100;
  f.y = 100;
  f.width = width;
  f.height = 100;
  f.draggable = draggable;
  f.hidden = hidden;
  return f;
}

// x and y count only for Press and Move. The other kinds never read them in run(), which is why
// kRelease, kCancel and kReframe give the kind alone.
struct Step {
  enum Kind { Press, Move, Release, Cancel, Reframe } kind;
  double x = 0.0;
  double y = 0.0;
};
Step press(double x, double y) { return {Step::Press, x, y}; }
Step move(double x, double y) { return {Step::Move, x, y}; }
const Step kRelease{Step::Release};
const Step kCancel{Step::Cancel};
const Step kReframe{Step::Reframe};  // the page sends the same frame again

// A coordinate is written only if the event carries it, so an event without a place comes out as a
// bare word, "tap" or "grabbed", and one with a place as "moved 120,110".
std::string text(const Outbound::PlayerFrame& event) {
  std::string out = event.event;
  if (event.x) out += " " + base::plain_number_text(*event.x);
  if (event.y) out += "," + base::plain_number_text(*event.y);
  return out;
}

// Runs the gesture's steps in an 800 × 600 overlay and writes down, in order,
// a denied press and each event for the page ("tap", "moving 105,100").
std::vector<std::string> run(const std::optional<VideoFrame>& f, const std::vector<Step>& steps) {
  VideoFrameState state;
  // With no frame the state keeps no area at all, which is the "no frame denies the press" case.
  if (f) apply_video_frame(state, f, 0);
  std::vector<std::string> out;
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::Press:
        // A denied press does not end the run: the later steps still reach the drag functions, so
        // the cases also show that moves and a release after a denial give no event.
        if (!begin_video_drag(state, DragPoint{s.x, s.y})) out.push_back("denied");
        break;
      case Step::Move:
        // One move can add two entries. The move that turns the press into a drag carries a start,
        // and its "grabbed" is written before the first "moving", the order the cases expect.
        if (auto m = update_video_drag(state, DragPoint{s.x, s.y}, 800, 600)) {
          if (m->start) out.push_back(text(m->start->grabbed));
          out.push_back(text(m->moving));
        }
        break;
      case Step::Release:
        // An event comes back only while a press or drag is under way: "tap" if it never became a
        // drag, "moved" with the last place if it did.
        if (auto e = end_video_drag(state)) out.push_back(text(*e));
        break;
      case Step::Cancel:
        // Unlike a release, a cancel gives nothing for a press that has not become a drag; a drag
        // under way still reports its last place as "moved".
        if (auto e = cancel_video_drag(state)) out.push_back(text(*e));
        break;
      case Step::Reframe:
        apply_video_frame(state, f, 0);
        break;
    }
  }
  return out;
}

using Events = std::vector<std::string>;

// Travel is measured from the press point, not from the previous move: pressed at 150 and moved to
// 170, the area goes from 100 to 100 + 20 = 120. The distance is the straight line, so 3 across
// and 4 down count as 5 and grab, while 4 along one axis is still a tap. The place is held to 0 up
// to overlay minus area, here 800 - 200 = 600 and 600 - 100 = 500. For the area 1000 wide that
// limit would be -200, and the lower bound 0 wins.
TEST(VideoDrag, PressesMovesAndReleases) {
  const struct {
    const char* name;
    std::optional<VideoFrame> f;
    std::vector<Step> steps;
    Events events;
  } kCases[] = {
      {"a press and release is a tap", frame(), {press(150, 150), kRelease}, {"tap"}},
      {"3 px is still a tap", frame(), {press(150, 150), move(153, 150), kRelease}, {"tap"}},
      {"4 px is still a tap", frame(), {press(150, 150), move(150, 146), kRelease}, {"tap"}},
      {"5 px grabs; the area follows the whole travel",
       frame(),
       {press(150, 150), move(155, 150), move(170, 160), kRelease},
       {"grabbed", "moving 105,100", "moving 120,110", "moved 120,110"}},
      {"3 across and 4 down are 5 px", frame(), {press(150, 150), move(153, 154)}, {"grabbed", "moving 103,104"}},
      {"back within the threshold once moving still moves",
       frame(),
       {press(150, 150), move(160, 150), move(151, 150), kRelease},
       {"grabbed", "moving 110,100", "moving 101,100", "moved 101,100"}},
      {"a frame that is not draggable never moves",
       frame(false),
       {press(150, 150), move(400, 300), kRelease},
       {"tap"}},
      {"held at the right and bottom edges",
       frame(),
       {press(150, 150), move(2000, 2000), kRelease},
       {"grabbed", "moving 600,500", "moved 600,500"}},
      {"held at the left and top edges",
       frame(),
       {press(150, 150), move(-500, -500), kRelease},
       {"grabbed", "moving 0,0", "moved 0,0"}},
      {"an area wider than the overlay stays at 0",
       frame(true, false, 1000),
       {press(150, 150), move(200, 150), move(50, 150), kRelease},
       {"grabbed", "moving 0,100", "moving 0,100", "moved 0,100"}},
      {"a frame during the drag ends it without moved",
       frame(),
       {press(150, 150), move(160, 150), kReframe, move(170, 150), kRelease},
       {"grabbed", "moving 110,100"}},
      {"a frame before the release of a press: no tap", frame(), {press(150, 150), kReframe, kRelease}, {}},
      {"cancel while moving reports where it stopped",
       frame(),
       {press(150, 150), move(160, 150), kCancel, move(170, 150), kRelease},
       {"grabbed", "moving 110,100", "moved 110,100"}},
      {"cancel of a press is silent", frame(), {press(150, 150), kCancel, kRelease}, {}},
      {"a hidden frame denies the press", frame(true, true), {press(150, 150), move(200, 200), kRelease},
       {"denied"}},
      {"no frame denies the press", std::nullopt, {press(150, 150), move(200, 200), kRelease, kCancel},
       {"denied"}},
      {"moves and a release without a press", frame(), {move(200, 200), kRelease, kCancel}, {}},
      {"a NaN press is no press", frame(), {press(kNan, 150), move(200, 200), kRelease}, {"denied"}},
      {"an infinite press is no press", frame(), {press(150, -kInf), move(200, 200), kRelease}, {"denied"}},
      {"NaN and infinite moves change nothing",
       frame(),
       {press(150, 150), move(kNan, kNan), move(kInf, 150), move(150, -kInf), kRelease},
       {"tap"}},
      {"a NaN move does not poison a drag",
       frame(),
       {press(150, 150), move(160, 150), move(kNan, 0), kRelease},
       {"grabbed", "moving 110,100", "moved 110,100"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The whole list is compared, so an event too many or in the wrong order fails as well as a
    // missing one. Each case gets its own state inside run().
    EXPECT_EQ(run(c.f, c.steps), c.events);
  }
}

// A refused press must leave nothing behind: the press with a real position right after it is
// accepted on the same state.
TEST(VideoDrag, NoPositionDeniesThePressAndIgnoresTheMove) {
  VideoFrameState state;
  apply_video_frame(state, frame(), 0);
  EXPECT_FALSE(begin_video_drag(state, std::nullopt));
  EXPECT_TRUE(begin_video_drag(state, DragPoint{150, 150}));
  EXPECT_FALSE(update_video_drag(state, std::nullopt, 800, 600));
  // Still Pressed means the ignored move neither started a drag nor dropped the press.
  EXPECT_EQ(state.area->phase, DragPhase::Pressed);
}

TEST(VideoDrag, APressStopsASlideWhereItIs) {
  VideoFrameState state;
  apply_video_frame(state, frame(), 0);
  VideoFrame to = frame();
  to.x = 500;
  to.animate = true;
  ASSERT_TRUE(apply_video_frame(state, to, 1'000'000));
  // Half the slide's time puts the area strictly between 100 and 500. The two asserts below make
  // sure of it, since at either end the rest of the test would prove nothing.
  step_frame_slide(state, 1'000'000 + kFrameSlideMicros / 2);
  const double reached = state.area->x;
  ASSERT_GT(reached, 100);
  ASSERT_LT(reached, 500);

  // The point (10, 10) lies outside the area, whose top is at 100. The press is accepted all the
  // same, because only the travel from it matters.
  ASSERT_TRUE(begin_video_drag(state, DragPoint{10, 10}));
  EXPECT_FALSE(state.area->animation_start);
  EXPECT_EQ(state.area->origin_x, reached);
  // At this time the slide would have reached its end at 500. With animation_start cleared by the
  // press, the step reports no slide and leaves x alone.
  EXPECT_FALSE(step_frame_slide(state, 1'000'000 + kFrameSlideMicros));
  EXPECT_EQ(state.area->x, reached);
  // The drag starts from the place reached, not from the slide's target.
  const auto m = update_video_drag(state, DragPoint{20, 10}, 800, 600);
  ASSERT_TRUE(m);
  // Ten to the right is past the tap distance, and reached + 10 stays below 510, well under the
  // limit of 600, so the edge does not disturb the sum.
  EXPECT_EQ(m->moving.x, reached + 10);
}

TEST(VideoDrag, TheStartRoundsAllFourCorners) {
  VideoFrame f = frame();
  f.radius = 12;
  VideoFrameState state;
  apply_video_frame(state, f, 0);
  ASSERT_TRUE(begin_video_drag(state, DragPoint{150, 150}));
  const auto first = update_video_drag(state, DragPoint{160, 150}, 800, 600);
  ASSERT_TRUE(first && first->start);
  // Only radius was set on the frame, yet all four corners get 12: starting the drag carries the
  // top radius over to the bottom corners, in the style text and, as checked next, in the state.
  EXPECT_EQ(first->start->css, "#video { border-radius: 12px 12px 12px 12px; }");
  EXPECT_EQ(state.area->bottom_radius, 12);
  const auto second = update_video_drag(state, DragPoint{170, 150}, 800, 600);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->start);  // the style and "grabbed" only once per drag
}

}  // namespace
}  // namespace palomerine::app::shell
