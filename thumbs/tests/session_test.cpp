// Request scheduling of a session: the keyframe choice, generations, the
// cache, and the failed set.
#include "thumbs/src/session.h"

#include <gtest/gtest.h>

namespace palomerine::thumbs {
namespace {

using container::KeyframeEntry;

// Drives a Session directly, with no render thread: the tests put thumbnails and failures into its
// state by hand, call request, and check both the returned thumbnail and the state left behind.
// The keyframe lists come from this helper. Since requests build on the generations and wanted
// keyframe left by earlier ones, the order of calls within a test matters.
std::vector<KeyframeEntry> keyframes_at(std::initializer_list<std::uint64_t> times) {
  std::vector<KeyframeEntry> out;
  for (auto t : times) out.push_back(KeyframeEntry{.time_ms = t, .offset = t * 10});
  return out;
}

TEST(Session, ChoosesTheLastKeyframeAtOrBeforeThePosition) {
  const auto from0 = keyframes_at({0, 2000, 4000});
  const auto from500 = keyframes_at({500, 2000});
  const struct {
    const std::vector<KeyframeEntry>* list;
    std::uint64_t position;
    std::size_t index;
  } kCases[] = {
      {&from0, 0, 0},    {&from0, 1999, 0},   {&from0, 2000, 1},
      {&from0, 3999, 1}, {&from0, 99999, 2},  {&from500, 100, 0},
      {&from500, 500, 0}, {&from500, 2001, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(choose_keyframe(*c.list, c.position), c.index);
  }
  // An empty list also gives 0, so the index alone doesn't prove that a keyframe exists.
  EXPECT_EQ(choose_keyframe({}, 5), 0u);
}

TEST(Session, EveryRequestTakesTheNextGenerationAndTheLatestIsWanted) {
  const auto list = keyframes_at({0, 2000, 4000});
  Session session;
  EXPECT_EQ(session.request(list, 100, {}), nullptr);
  EXPECT_EQ(session.request(list, 2500, {}), nullptr);
  EXPECT_EQ(session.request(list, 2600, {}), nullptr);
  ASSERT_TRUE(session.state.wanted);
  EXPECT_EQ(session.state.wanted->index, 1u);
  // Generations start at 1, so the third request has 3, although it wants the same keyframe as the
  // second.
  EXPECT_EQ(session.state.wanted->generation, 3u);
  EXPECT_EQ(session.state.delivered_generation, 0u);
}

TEST(Session, ACacheHitAnswersAtOnceUnlessThePageShowsIt) {
  const auto list = keyframes_at({0, 2000, 4000});
  Session session;
  auto thumb = std::make_shared<const Thumb>(Thumb{{1, 2, 3}, 2000, 480, 270});
  // The cache and its order list are filled together, as the order decides which entry is dropped
  // first.
  session.state.cache[1] = thumb;
  session.state.cache_order.push_back(1);

  EXPECT_EQ(session.request(list, 2100, {}), thumb);
  EXPECT_EQ(session.state.delivered_generation, 1u);
  // The page already shows this picture: nothing to send, but the request
  // still counts as wanted and answered.
  EXPECT_EQ(session.request(list, 2200, 2000), nullptr);
  EXPECT_EQ(session.state.wanted->generation, 2u);
  EXPECT_EQ(session.state.delivered_generation, 2u);
  // The page now shows the picture at 0 ms, not the one at 2000, so the cached thumbnail is
  // returned again.
  EXPECT_EQ(session.request(list, 2200, 0), thumb);
}

TEST(Session, AFailedKeyframeWaitsUntilAnotherWasWanted) {
  const auto list = keyframes_at({0, 2000, 4000});
  Session session;
  (void)session.request(list, 2000, {});
  session.state.failed.insert(1);
  (void)session.request(list, 2500, {});  // the same keyframe: stays failed
  EXPECT_TRUE(session.state.failed.contains(1));
  (void)session.request(list, 4000, {});  // another one clears the set
  EXPECT_TRUE(session.state.failed.empty());
  // The same in the other direction: keyframe 2 is wanted and failed, and going back to keyframe 1
  // clears it.
  session.state.failed.insert(2);
  (void)session.request(list, 2000, {});
  EXPECT_TRUE(session.state.failed.empty());
}

}  // namespace
}  // namespace palomerine::thumbs
