// presence_channel.h: the channel to the chat-client presence thread and its
// process-wide sender slot. Producers on any thread (the now-playing hub, the
// dispatcher) send without waiting; a message sent before the channel exists
// is dropped. The slot is filled when the presence thread starts and emptied
// when it stops.
#pragma once

#include <optional>
#include <variant>

#include "base/src/channel.h"
#include "core/src/bridge/records_app.h"

namespace palomerine::core::discord {

struct PresenceMessage {
  struct Update {
    bridge::Presence presence;
    bool operator==(const Update&) const = default;
  };
  struct Clear {
    bool operator==(const Clear&) const = default;
  };
  // Report the connection state to the page even when it has not changed.
  struct Check {
    bool operator==(const Check&) const = default;
  };
  using Value = std::variant<Update, Clear, Check>;

  template <class Message>
    requires std::is_constructible_v<Value, Message&&>
  PresenceMessage(Message&& message) : value(std::forward<Message>(message)) {}

  bool operator==(const PresenceMessage&) const = default;

  Value value;
};

// Fills the slot; false (and `sender` is dropped) when it is filled already.
bool set_presence_sender(base::Sender<PresenceMessage> sender);

// Empties the slot, giving back what it held.
std::optional<base::Sender<PresenceMessage>> take_presence_sender();

// Sends on the slot's channel; drops the message while the slot is empty.
void presence_channel_send(PresenceMessage message);

}  // namespace palomerine::core::discord
