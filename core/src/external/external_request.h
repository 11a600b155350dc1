// external_request.h: `ExternalRequest`, one message for the "external-mpv"
// thread of a running external player, and its channel. The player's handle
// (main thread) sends the page's commands and overlay requests; the event
// reader ("external-mpv-events") says when mpv's events wait in the event
// queue (ipc_event_queue.h) and when the stream ended.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/src/channel.h"
#include "core/src/player/player_command.h"

namespace palomerine::core::external {

struct ExternalRequest {
  // The words both players' runners take (player_command.h).
  using Command = player::PlayerCommand::Command;
  using Load = player::PlayerCommand::Load;
  using Set = player::PlayerCommand::Set;
  using Sync = player::PlayerCommand::Sync;
  // The statistics overlay to a page that exists, or off (none): decided by
  // the thread, which knows what its mpv offers (stats_overlay.h).
  struct StatsOverlay {
    std::optional<std::string> page;
  };
  struct Events {};  // events wait in the queue, which was empty before
  struct Closed {};  // the event connection ended; its last events are queued

  using Value = player::PlayerCommand::With<StatsOverlay, Events, Closed>;

  template <class Request>
    requires std::is_constructible_v<Value, Request&&>
  ExternalRequest(Request&& request) : value(std::forward<Request>(request)) {}
  ExternalRequest(player::PlayerCommand command) : value(player::as_runner_request<Value>(std::move(command))) {}

  Value value;
};

using ExternalSender = base::Sender<ExternalRequest>;
using ExternalReceiver = base::Receiver<ExternalRequest>;

}  // namespace palomerine::core::external
