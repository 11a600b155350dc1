// serve_presence.cpp: what the chat client shows of the user's activity. The
// answers come later, as "discord-status" events from the presence thread.
#include "app/src/main/serve.h"
#include "core/src/discord/presence_channel.h"
#include "core/src/now_playing/now_playing.h"

namespace palomerine::app {

void serve(const Call&, Inbound::Presence& request) { core::now_playing::set_presence(std::move(request.presence)); }

void serve(const Call&, Inbound::DiscordCheck&) {
  core::discord::presence_channel_send(core::discord::PresenceMessage::Check{});
}

}  // namespace palomerine::app
