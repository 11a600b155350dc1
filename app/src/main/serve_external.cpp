// serve_external.cpp: the external players' requests. The player requests
// that carry "external" true reach them through serve_player.cpp.
#include "app/src/main/serve.h"
#include "base/src/log.h"
#include "core/src/external/external_players.h"

namespace palomerine::app {
namespace {

using core::external::ExternalPlayers;
using core::external::kMpvPlayerId;

// The record lives from start-up to the end of the run; a context without
// one (a test's) serves nothing.
ExternalPlayers* external_of(const Call& call) { return services_of(call).external_players.get(); }

}  // namespace

void serve(const Call& call, Inbound::ExternalPlayers&) {
  if (ExternalPlayers* players = external_of(call)) answer(call, core::external::list_external_players(*players));
}

void serve(const Call& call, Inbound::ExternalChoose& request) {
  if (request.player != kMpvPlayerId) {
    LOG_WARN(kAppLogTarget, "external-choose: unknown player " + request.player);
    return;
  }
  post(call, shell::ShellCommand::ChooseExternalPlayer{});
}

void serve(const Call& call, Inbound::ExternalOpen& request) {
  if (request.player != kMpvPlayerId) {
    LOG_WARN(kAppLogTarget, "external-open: unknown player " + request.player);
    return;
  }
  if (ExternalPlayers* players = external_of(call)) core::external::start_external_mpv(*players, request.title);
}

void serve(const Call& call, Inbound::ExternalClose&) {
  if (ExternalPlayers* players = external_of(call)) core::external::close_external_player(*players);
}

}  // namespace palomerine::app
