// page_queue_test.cpp: the flow of scripts to the page: a newer state takes
// the place of the waiting one at the end while the rest keep their order,
// nothing goes while a hand-over is in flight, states go no more often than
// the interval, other commands keep their place among the scripts, and the
// bounds drop the oldest events without a state, keep every state's newest
// value, and say so once.
#include "app/src/shell/page_queue.h"

#include <gtest/gtest.h>

namespace palomerine::app::shell {
namespace {

using namespace std::chrono_literals;
using Clock = PageQueue::Clock;
using Scripts = std::vector<std::string>;

PageScript state(std::string script, std::string key) { return PageScript{std::move(script), std::move(key)}; }
PageScript plain(std::string script) { return PageScript{std::move(script), std::nullopt}; }

const Clock::time_point t0 = Clock::time_point() + 1h;

// Puts a script in flight, so that what is pushed next waits.
void start_flight(PageQueue& queue, Clock::time_point now) {
  ASSERT_EQ(queue.push(plain("first"), now), Clock::duration::zero());
  ASSERT_EQ(queue.take(now).scripts, Scripts{"first"});
}

TEST(PageQueue, ANewerStateReplacesTheWaitingOneAtTheEndAndOthersKeepTheirOrder) {
  PageQueue queue;
  start_flight(queue, t0);
  // While the page runs "first", nothing wakes the main thread.
  const PageScript pushes[] = {
      state("tracks(1)", "tracks"), plain("started"), state("volume(1)", "volume"), state("tracks(2)", "tracks"),
      state("volume(2)", "volume"), plain("answer"),  state("tracks(3)", "tracks"),
  };
  for (const PageScript& p : pushes) EXPECT_EQ(queue.push(p, t0), std::nullopt) << p.script;
  EXPECT_EQ(queue.take(t0).scripts, Scripts{});
  EXPECT_EQ(queue.size(), 4u);

  // The page has run it: the rest goes at once, the newest value of each
  // state where it last came.
  EXPECT_EQ(queue.evaluated(t0 + 1ms), Clock::duration::zero());
  EXPECT_EQ(queue.take(t0 + 1ms).scripts, (Scripts{"started", "volume(2)", "answer", "tracks(3)"}));
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.bytes(), 0u);
  EXPECT_TRUE(queue.in_flight());
  EXPECT_EQ(queue.evaluated(t0 + 2ms), std::nullopt);  // nothing waits
  EXPECT_FALSE(queue.in_flight());
}

TEST(PageQueue, StatesGoNoMoreOftenThanTheIntervalAndOtherScriptsAtOnce) {
  PageQueue queue(PageQueueLimits{4096, 1 << 20, 40ms});
  // The first state after a quiet time goes at once.
  EXPECT_EQ(queue.push(state("v1", "volume"), t0), Clock::duration::zero());
  EXPECT_EQ(queue.take(t0).scripts, Scripts{"v1"});
  EXPECT_EQ(queue.evaluated(t0 + 5ms), std::nullopt);

  // The next waits for the rest of the interval, however it is woken; what
  // comes meanwhile joins it.
  EXPECT_EQ(queue.push(state("v2", "volume"), t0 + 10ms), 30ms);
  EXPECT_EQ(queue.push(plain("answer"), t0 + 20ms), std::nullopt);
  EXPECT_EQ(queue.push(state("v3", "volume"), t0 + 20ms), std::nullopt);
  const PageQueue::Step early = queue.take(t0 + 25ms);
  EXPECT_EQ(early.scripts, Scripts{});
  EXPECT_EQ(early.wake, 15ms);
  EXPECT_EQ(queue.take(t0 + 40ms).scripts, (Scripts{"answer", "v3"}));
  EXPECT_EQ(queue.evaluated(t0 + 41ms), std::nullopt);

  // What carries no state is not held by it.
  EXPECT_EQ(queue.push(plain("started"), t0 + 42ms), Clock::duration::zero());
  EXPECT_EQ(queue.take(t0 + 42ms).scripts, Scripts{"started"});

  // A state waiting behind a hand-over in flight goes when the page is done,
  // once the interval has passed.
  EXPECT_EQ(queue.push(state("v4", "volume"), t0 + 50ms), std::nullopt);
  EXPECT_EQ(queue.evaluated(t0 + 60ms), 20ms);
  EXPECT_EQ(queue.take(t0 + 80ms).scripts, Scripts{"v4"});
  EXPECT_EQ(queue.evaluated(t0 + 200ms), std::nullopt);
  EXPECT_EQ(queue.push(state("v5", "volume"), t0 + 200ms), Clock::duration::zero());
}

TEST(PageQueue, ACommandKeepsItsPlaceAmongTheScripts) {
  PageQueue queue;
  queue.push(plain("a"), t0);
  const PageMark first = queue.hold();
  queue.push(plain("b"), t0);
  const PageMark second = queue.hold();
  queue.push(plain("c"), t0);
  // What was posted after a command waits until it has run.
  EXPECT_EQ(queue.take(t0).scripts, Scripts{"a"});
  EXPECT_EQ(queue.evaluated(t0), Clock::duration::zero());
  EXPECT_EQ(queue.take(t0).scripts, Scripts{});
  EXPECT_EQ(queue.push(plain("d"), t0), std::nullopt);  // the release wakes it
  const PageQueue::Step runs = queue.release(first, t0);
  EXPECT_EQ(runs.scripts, Scripts{});
  EXPECT_EQ(runs.wake, Clock::duration::zero());
  EXPECT_EQ(queue.take(t0).scripts, Scripts{"b"});

  // What was posted before a command goes just before it runs, even while
  // a hand-over is in flight; what came after it goes on afterwards.
  queue.push(plain("e"), t0);
  const PageMark third = queue.hold();
  queue.push(plain("f"), t0);
  EXPECT_EQ(queue.release(second, t0).scripts, Scripts{});  // "c" came after it
  EXPECT_EQ(queue.release(third, t0).scripts, (Scripts{"c", "d", "e"}));
  EXPECT_EQ(queue.evaluated(t0), Clock::duration::zero());
  EXPECT_EQ(queue.take(t0).scripts, Scripts{"f"});
}

TEST(PageQueue, TheBoundsDropTheOldestAndTellItOnceTheStormIsOver) {
  PageQueue queue(PageQueueLimits{3, 100, 40ms});
  start_flight(queue, t0);
  for (const char* script : {"e1", "e2", "e3", "e4", "e5"}) queue.push(plain(script), t0);
  EXPECT_EQ(queue.size(), 3u);
  // A state that replaces its waiting value drops nothing.
  queue.push(state("s1", "state"), t0);
  queue.push(state("s2", "state"), t0);
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue.take_dropped_report(), 0u);  // not over yet

  queue.evaluated(t0 + 1ms);
  EXPECT_EQ(queue.take(t0 + 1ms).scripts, (Scripts{"e4", "e5", "s2"}));
  EXPECT_EQ(queue.take_dropped_report(), 0u);  // still in flight
  queue.evaluated(t0 + 2ms);
  EXPECT_EQ(queue.take_dropped_report(), 3u);  // e1, e2, e3
  EXPECT_EQ(queue.take_dropped_report(), 0u);

  // Bytes: a script larger than the bound still fits an empty queue, and
  // goes as soon as another comes.
  start_flight(queue, t0 + 3ms);
  queue.push(plain(std::string(150, 'x')), t0 + 3ms);
  EXPECT_EQ(queue.bytes(), 150u);
  queue.push(plain("small"), t0 + 3ms);
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.bytes(), 5u);

  // At the end of the run, the rest goes at once, in order.
  queue.push(state("s3", "state"), t0 + 3ms);
  queue.push(plain("last"), t0 + 3ms);
  EXPECT_EQ(queue.take_rest(), (Scripts{"small", "s3", "last"}));
  EXPECT_EQ(queue.take_dropped_report(), 1u);
  EXPECT_EQ(queue.evaluated(t0 + 4ms), std::nullopt);
  EXPECT_EQ(queue.take(t0 + 4ms).scripts, Scripts{});
}

// A page that asked for a state and then floods the app with requests gets
// the state: the bounds drop only events without one, the oldest first.
TEST(PageQueue, TheBoundsNeverDropTheNewestValueOfAState) {
  PageQueue queue(PageQueueLimits{4, 1000, 40ms});
  start_flight(queue, t0);
  queue.push(state("list", "download-state"), t0);
  for (int i = 1; i <= 6; ++i) queue.push(plain("refused" + std::to_string(i)), t0);
  queue.push(state("volume(1)", "volume"), t0);
  queue.push(plain("refused7"), t0);
  queue.push(state("volume(2)", "volume"), t0);
  EXPECT_EQ(queue.size(), 4u);

  // States alone may stand past the bound: one value a key, never more.
  queue.push(state("tracks", "tracks"), t0);
  queue.push(state("chapters", "chapters"), t0);
  queue.push(state("pip", "pip"), t0);
  EXPECT_EQ(queue.size(), 5u);
  queue.push(plain("answer"), t0);  // the newest script always fits
  EXPECT_EQ(queue.size(), 6u);
  queue.push(state("pip(2)", "pip"), t0);  // past the bound: "answer" goes
  EXPECT_EQ(queue.size(), 5u);
  queue.push(plain("last"), t0);
  EXPECT_EQ(queue.size(), 6u);

  queue.evaluated(t0 + 1ms);
  EXPECT_EQ(queue.take(t0 + 1ms).scripts,
            (Scripts{"list", "volume(2)", "tracks", "chapters", "pip(2)", "last"}));
  queue.evaluated(t0 + 2ms);
  EXPECT_EQ(queue.take_dropped_report(), 8u);  // refused1 to refused7 and answer; replaced states don't count

  // Bytes count the same way.
  PageQueue bytes(PageQueueLimits{100, 20, 40ms});
  start_flight(bytes, t0);
  bytes.push(state(std::string(15, 's'), "state"), t0);
  bytes.push(plain("aaaa"), t0);
  bytes.push(plain("bbbb"), t0);
  EXPECT_EQ(bytes.size(), 2u);
  EXPECT_EQ(bytes.bytes(), 19u);
}

}  // namespace
}  // namespace palomerine::app::shell
