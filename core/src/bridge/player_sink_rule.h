// player_sink_rule.h: what the embedded player's event sink does with each
// event before it reaches the page: it follows "paused" and "idle" to keep
// the screen awake while a video plays, asks for one redraw of the video area
// when the player goes idle, and withholds "video-colour" and "video-aspect",
// which only the shell's video area uses. Pure; the sink calls it under its
// lock from the player's threads.
#pragma once

#include <optional>

#include "core/src/bridge/outbound.h"

namespace palomerine::core::bridge {

// The sink's memory: the last "paused" and "idle" and the keep-awake state
// last asked for.
struct PlayerSinkState {
  bool paused = false;
  bool idle = true;
  bool awake = false;
};

struct PlayerSinkStep {
  std::optional<bool> keep_awake;  // set when the keep-awake state must change
  bool redraw = false;             // the player went idle: draw the area once more
  bool deliver = true;             // false: the page and the now-playing hub never see it
};

// Updates `state` from `event` and says what to do.
PlayerSinkStep player_sink_step(PlayerSinkState& state, const Outbound& event);

}  // namespace palomerine::core::bridge
