// player_start_test.cpp: the player made on a thread of its own reaches the
// main thread once, through the default main context; a start released before
// its hand-over waits for its thread and hands nothing over.
#include "app/src/services/player_start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/tests/main_context.h"
#include "base/src/main_thread.h"
#include "core/src/embedded/player.h"

namespace palomerine::app::services {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int calls = 0;
  bool on_main_thread = false;
  bool has_player = false;
  std::string failure;
};

TEST(PlayerStart, WhatTheThreadMadeReachesTheMainThreadOnce) {
  base::mark_main_thread();
  // [made a player, the failure text]; a null player stands for one made.
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "made" : "failed");
    std::atomic<bool> made_on_main{true};
    Outcome outcome;
    PlayerStartPtr start = begin_player_start(
        [&]() -> PlayerMade {
          made_on_main = base::on_main_thread();
          if (succeeds) return PlayerSlot{};
          return base::unexpected(std::string("libmpv was not found. Looked in:\n/nowhere"));
        },
        [&](PlayerMade made) {
          ++outcome.calls;
          outcome.on_main_thread = base::on_main_thread();
          outcome.has_player = made.has_value();
          if (!made.has_value()) outcome.failure = made.error();
        });
    ASSERT_TRUE(testing::pump_until([&] { return outcome.calls > 0; }, 20s));
    testing::pump_for(50ms);
    EXPECT_FALSE(made_on_main) << "made on the starting thread";
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.on_main_thread);
    EXPECT_EQ(outcome.has_player, succeeds);
    EXPECT_EQ(outcome.failure, succeeds ? "" : "libmpv was not found. Looked in:\n/nowhere");
    start.reset();
  }
}

TEST(PlayerStart, AStartReleasedBeforeItsHandOverWaitsAndHandsNothingOver) {
  base::mark_main_thread();
  std::atomic<bool> finished{false};
  int calls = 0;
  PlayerStartPtr start = begin_player_start(
      [&]() -> PlayerMade {
        std::this_thread::sleep_for(200ms);
        finished = true;
        return PlayerSlot{};
      },
      [&](PlayerMade) { ++calls; });
  start.reset();
  EXPECT_TRUE(finished) << "the release returned before the thread ended";
  testing::pump_for(100ms);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace palomerine::app::services
