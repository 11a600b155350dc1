#include "core/src/discord/presence_channel.h"

#include <atomic>
#include <utility>

namespace palomerine::core::discord {
namespace {

// Set once and never freed: producers may still send while the process exits.
std::atomic<const base::Sender<PresenceMessage>*> g_presence_sender{nullptr};

}  // namespace

bool set_presence_sender(base::Sender<PresenceMessage> sender) {
  auto* slot = new base::Sender<PresenceMessage>(std::move(sender));
  const base::Sender<PresenceMessage>* empty = nullptr;
  if (g_presence_sender.compare_exchange_strong(empty, slot)) return true;
  delete slot;
  return false;
}

void presence_channel_send(PresenceMessage message) {
  if (const auto* sender = g_presence_sender.load()) (void)sender->send(std::move(message));
}

}  // namespace palomerine::core::discord
