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

namespace palomerine::core::player {

struct PlayerRequest {
  // An mpv command, its name first.
  struct Command {
    std::vector<std::string> args;
  };
  // A property set from its string form.
  struct SetProperty {
    std::string name;
    std::string value;
  };
  // Re-read the 16 core observed properties and report them to the page.
  struct Sync {};
  // Read "audio-device-list" and send it to the page.
  struct AudioDevices {};

  using Value = std::variant<Command, SetProperty, Sync, AudioDevices>;

  template <class Request>
    requires std::is_constructible_v<Value, Request&&>
  PlayerRequest(Request&& request) : value(std::forward<Request>(request)) {}

  Value value;
};

using RequestSender = base::Sender<PlayerRequest>;
using RequestReceiver = base::Receiver<PlayerRequest>;

inline std::pair<RequestSender, RequestReceiver> new_request_channel() { return base::make_channel<PlayerRequest>(); }

}  // namespace palomerine::core::player
