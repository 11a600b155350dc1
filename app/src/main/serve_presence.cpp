// serve_presence.cpp: what the chat client shows of the user's activity.
#include "app/src/main/serve.h"

namespace palomerine::app {
namespace {

constexpr std::string_view kNoPresence = "now-playing integrations are not available yet";

}  // namespace

void serve(const Call& call, Inbound::Presence&) { report_unavailable(call, kNoPresence); }
void serve(const Call& call, Inbound::DiscordCheck&) { report_unavailable(call, kNoPresence); }

}  // namespace palomerine::app
