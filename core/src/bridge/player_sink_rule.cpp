/*
 * Folds each player event into the caller's state and returns a step whose defaults deliver the
 * event and ask for nothing else.
 */
#include "core/src/bridge/player_sink_rule.h"

#include <variant>

namespace palomerine::core::bridge {

PlayerSinkStep player_sink_step(PlayerSinkState& state, const Outbound& event) {
  PlayerSinkStep step;
  if (std::holds_alternative<Outbound::VideoColour>(event.value) ||
      std::holds_alternative<Outbound::VideoAspect>(event.value)) {
    step.deliver = false;
    return step;
  }
  const auto* delta = std::get_if<Outbound::PlayerState>(&event.value);
  if (!delta) return step;
  if (delta->paused || delta->idle) {
    if (delta->paused) state.paused = *delta->paused;
    if (delta->idle) state.idle = *delta->idle;
    // A delta may carry just one field, so the other's remembered value counts: from the initial
    // state, paused=false alone leaves idle true and requests nothing.
    const bool playing = !state.paused && !state.idle;
    if (playing != state.awake) {
      state.awake = playing;
      step.keep_awake = playing;
    }
  }
  // Absent idle counts as false; a repeated true asks again.
  step.redraw = delta->idle.value_or(false);
  return step;
}

}  // namespace palomerine::core::bridge
