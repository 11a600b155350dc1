// external_request.h: `ExternalRequest`, one message for the "external-mpv"
// thread of a running external player, and its channel. The player's handle
// (main thread) sends the page's commands; the event reader
// ("external-mpv-events") sends mpv's events and the end of the stream.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/src/channel.h"
#include "base/src/json_value.h"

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
  struct Event {
    base::JsonValue object;  // a line of the event connection with "event"
  };
  struct Closed {};  // the event connection ended

  using Value = std::variant<Command, Set, Sync, Event, Closed>;
  Value value;
};

using ExternalSender = base::Sender<ExternalRequest>;
using ExternalReceiver = base::Receiver<ExternalRequest>;

}  // namespace palomerine::core::external
