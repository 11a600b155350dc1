// serve_external.cpp: the external players' requests, and the player
// requests that carry "external" true, which go to them whether or not the
// embedded player runs.
#include "app/src/main/serve.h"
#include "base/src/log.h"
#include "core/src/external/external_handlers.h"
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

void serve_external(const Call& call, Inbound::PlayerLoad& request) {
  if (ExternalPlayers* players = external_of(call)) {
    report_failure(call, core::external::external_load(*players, request.options, downloads_shared_of(call)));
  }
}

void serve_external(const Call& call, Inbound::PlayerStop&) {
  if (ExternalPlayers* players = external_of(call)) core::external::external_stop(*players);
}

void serve_external(const Call& call, Inbound::PlayerUnqueue&) {
  if (ExternalPlayers* players = external_of(call)) core::external::external_unqueue(*players);
}

void serve_external(const Call& call, Inbound::PlayerSet& request) {
  if (ExternalPlayers* players = external_of(call)) {
    report_failure(call, core::external::external_set(*players, request.changes));
  }
}

void serve_external(const Call& call, Inbound::PlayerSeek& request) {
  if (ExternalPlayers* players = external_of(call)) core::external::external_seek(*players, request.position_ms);
}

void serve_external(const Call& call, Inbound::PlayerSubtitleAdd& request) {
  if (ExternalPlayers* players = external_of(call)) {
    report_failure(call, core::external::external_add_subtitle(*players, request.url, request.title, request.language,
                                                               request.replace, downloads_shared_of(call)));
  }
}

void serve_external(const Call& call, Inbound::PlayerStatsOverlay& request) {
  if (ExternalPlayers* players = external_of(call)) {
    report_failure(call, core::external::external_stats_overlay(*players, request.page));
  }
}

void serve_external(const Call& call, Inbound::PlayerSync&) {
  if (ExternalPlayers* players = external_of(call)) core::external::external_sync(*players);
}

void serve_external_subtitle_file(const Call& call, const std::filesystem::path& stored, const std::string& title) {
  if (ExternalPlayers* players = external_of(call)) core::external::external_add_subtitle_file(*players, stored, title);
}

}  // namespace palomerine::app
