/*
 * Feeds player events one at a time to player_sink_step and checks its answer: whether to change
 * the screen's keep-awake state, whether to redraw, and whether to deliver the event. A
 * PlayerSinkState carries what earlier events said from step to step, so the rows of the first
 * test depend on their order. An empty keep_awake means that there is nothing to change.
 */
#include "core/src/bridge/player_sink_rule.h"

#include <gtest/gtest.h>

namespace palomerine::core::bridge {
namespace {

// An empty argument leaves that field out of the delta, which means "not changed" and not false.
Outbound state(std::optional<bool> paused, std::optional<bool> idle, std::optional<double> position = {}) {
  Outbound::PlayerState delta;
  delta.paused = paused;
  delta.idle = idle;
  delta.position_ms = position;
  return delta;
}

// The last row sends playing and not idle together after an idle spell, and one event is enough to
// turn keep-awake on again.
TEST(PlayerSinkRule, KeepsTheScreenAwakeOnlyWhileAVideoPlaysAndSaysSoOnceAChange) {
  PlayerSinkState memory;
  const struct {
    Outbound event;
    std::optional<bool> keep_awake;
    bool redraw;
  } steps[] = {
      {state({}, false), true, false},        // a video starts: playing
      {state({}, {}, 1000.0), {}, false},      // position only: nothing changes
      {state(true, {}), false, false},         // paused
      {state(true, {}), {}, false},            // paused again: no second task
      {state(false, {}), true, false},         // playing again
      {state({}, true), false, true},          // idle: awake off and one redraw
      {state({}, true), {}, true},             // idle again: redraw, nothing to change
      {state(false, false), true, false},
  };
  int row = 0;
  for (const auto& s : steps) {
    const PlayerSinkStep step = player_sink_step(memory, s.event);
    EXPECT_EQ(step.keep_awake, s.keep_awake) << row;
    EXPECT_EQ(step.redraw, s.redraw) << row;
    EXPECT_TRUE(step.deliver) << row;
    ++row;
  }
}

TEST(PlayerSinkRule, WithholdsTheVideoAreasOwnEvents) {
  PlayerSinkState memory;
  EXPECT_FALSE(player_sink_step(memory, Outbound::VideoColour{}).deliver);
  EXPECT_FALSE(player_sink_step(memory, Outbound::VideoAspect{}).deliver);
  EXPECT_TRUE(player_sink_step(memory, Outbound::Fullscreen{true}).deliver);
  // None of these three events says anything about playback, so the memory stays as it began.
  EXPECT_FALSE(memory.awake);
}

}  // namespace
}  // namespace palomerine::core::bridge
