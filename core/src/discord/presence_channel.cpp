#include "core/src/discord/presence_channel.h"

#include <mutex>
#include <optional>
#include <utility>

namespace palomerine::core::discord {
namespace {

struct SenderSlot {
  std::mutex mutex;  // held only to send or to swap the sender; a send never waits
  std::optional<base::Sender<PresenceMessage>> sender;
};

SenderSlot& sender_slot() {
  // Never destroyed: producers may still send while the process exits.
  static auto& slot = *new SenderSlot;
  return slot;
}

}  // namespace

bool set_presence_sender(base::Sender<PresenceMessage> sender) {
  SenderSlot& slot = sender_slot();
  std::lock_guard held(slot.mutex);
  if (slot.sender) return false;
  slot.sender = std::move(sender);
  return true;
}

std::optional<base::Sender<PresenceMessage>> take_presence_sender() {
  SenderSlot& slot = sender_slot();
  std::lock_guard held(slot.mutex);
  return std::exchange(slot.sender, std::nullopt);
}

void presence_channel_send(PresenceMessage message) {
  SenderSlot& slot = sender_slot();
  std::lock_guard held(slot.mutex);
  if (slot.sender) (void)slot.sender->send(std::move(message));
}

}  // namespace palomerine::core::discord
