/*
 * Routes a page request to the serve overload for its type and gives handlers their ways back to
 * the page. Answers and errors become event scripts that leave through the context's post sink.
 * The lookups at the end read the shared services anew on each call, so a handler sees a part that
 * has appeared or gone since the last request.
 */
#include "app/src/main/dispatch.h"

#include <utility>
#include <variant>

#include "app/src/main/serve.h"
#include "app/src/shell/event_script.h"
#include "base/src/log.h"
#include "core/src/downloads/downloads_handle.h"
#include "core/src/embedded/player.h"
#include "core/src/external/external_players.h"

namespace palomerine::app {

using core::bridge::Outbound;

namespace {

// Sends an event to the page through the shell-command road.
void send_event(const shell::ShellCommandSink& post, const Outbound& event) {
  // Without a sink the event is dropped; report_error has still written its log line by then.
  if (post) post(shell::ShellCommand::EvalScript{shell::event_script(event)});
}

}  // namespace

void report_error(const shell::ShellCommandSink& post, std::string message) {
  LOG_WARN(kAppLogTarget, message);
  send_event(post, Outbound::Error{std::move(message)});
}

void dispatch_inbound(core::bridge::Inbound request, const DispatchContext& context) {
  // The tag is read before the visit, because serve gets the body as a mutable reference and may
  // move from it.
  const Call call{context, core::bridge::inbound_tag(request)};
  std::visit([&call](auto& body) { serve(call, body); }, request.value);
}

void report_failure(const Call& call, const base::Failure& failure) {
  // A Failure holds text only when something went wrong; an empty one sends nothing.
  if (failure) report_error(call.context.post, std::string(call.tag) + ": " + *failure);
}

void report_unavailable(const Call& call, std::string_view what) {
  report_error(call.context.post, std::string(call.tag) + ": " + std::string(what));
}

void post(const Call& call, shell::ShellCommand command) {
  if (call.context.post) call.context.post(std::move(command));
}

void answer(const Call& call, const Outbound& event) { send_event(call.context.post, event); }

const services::Services& services_of(const Call& call) {
  // Static because a reference to it is returned, which a local object would leave dangling.
  static const services::Services kNone;
  return call.context.services ? *call.context.services : kNone;
}

core::embedded::Player* player_of(const Call& call) {
  const auto& slot = services_of(call).player;
  // Null while no player is in its slot, so callers must test it; the slot keeps ownership.
  return slot ? slot->get() : nullptr;
}

core::player::PlayerFace* player_for(const Call& call, bool external) {
  if (external) return services_of(call).external_players.get();
  return player_of(call);
}

const core::downloads::DownloadsShared& downloads_shared_of(const Call& call) {
  // No downloads manager: nothing has been downloaded.
  static const core::downloads::DownloadsShared kNone;
  const auto& handle = services_of(call).downloads;
  return handle && handle->shared ? *handle->shared : kNone;
}

}  // namespace palomerine::app
