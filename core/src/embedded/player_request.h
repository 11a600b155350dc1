// player_request.h: `PlayerRequest`, one job for the embedded player's thread
// "mpv-requests", and the channel that carries them. The main thread queues
// (load, seek, stop, property changes, key presses, subtitle additions, the
// stats overlay, Sync, AudioDevices); the request thread runs them one at a
// time in queue order. The channel is unbounded, so queuing never waits.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/channel.h"
#include "core/src/player/player_command.h"

namespace palomerine::core::embedded {

struct PlayerRequest {
  // The words both players' runners take (player_command.h).
  using Command = player::PlayerCommand::Command;
  using Load = player::PlayerCommand::Load;
  using Set = player::PlayerCommand::Set;
  using Sync = player::PlayerCommand::Sync;
  // Read "audio-device-list" and send it to the page.
  struct AudioDevices {};

  using Value = player::PlayerCommand::With<AudioDevices>;

  template <class Request>
    requires std::is_constructible_v<Value, Request&&>
  PlayerRequest(Request&& request) : value(std::forward<Request>(request)) {}
  PlayerRequest(player::PlayerCommand command) : value(player::as_runner_request<Value>(std::move(command))) {}

  Value value;
};

using RequestSender = base::Sender<PlayerRequest>;
using RequestReceiver = base::Receiver<PlayerRequest>;

inline std::pair<RequestSender, RequestReceiver> new_request_channel() { return base::make_channel<PlayerRequest>(); }

}  // namespace palomerine::core::embedded
