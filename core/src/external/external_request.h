// external_request.h: `ExternalRequest`, one message for the "external-mpv"
// thread of a running external player, and its channel. The player's handle
// (main thread) sends the page's commands; the event reader
// ("external-mpv-events") says when mpv's events wait in the event queue
// (ipc_event_queue.h) and when the stream ended.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/src/channel.h"

namespace palomerine::core::external {

struct ExternalRequest {
  struct Command {
    std::vector<std::string> args;  // the command name, then its arguments
  };
  struct Set {
    std::string name;
    std::string value;
  };
  struct Sync {};
  struct Events {};  // events wait in the queue, which was empty before
  struct Closed {};  // the event connection ended; its last events are queued

  using Value = std::variant<Command, Set, Sync, Events, Closed>;
  Value value;
};

using ExternalSender = base::Sender<ExternalRequest>;
using ExternalReceiver = base::Receiver<ExternalRequest>;

}  // namespace palomerine::core::external
