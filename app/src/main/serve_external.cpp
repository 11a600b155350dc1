// serve_external.cpp: the external players' requests, and the player
// requests that carry "external" true, which go to them whether or not the
// embedded player runs.
#include "app/src/main/serve.h"
#include "base/src/log.h"

namespace palomerine::app {
namespace {

constexpr std::string_view kNoExternal = "external players are not available yet";

// The one external player there is.
constexpr std::string_view kMpvPlayer = "mpv";

}  // namespace

void serve(const Call& call, Inbound::ExternalPlayers&) { report_unavailable(call, kNoExternal); }

void serve(const Call& call, Inbound::ExternalChoose& request) {
  if (request.player != kMpvPlayer) {
    LOG_WARN(kDispatchTarget, "external-choose: unknown player " + request.player);
    return;
  }
  report_unavailable(call, kNoExternal);
}

void serve(const Call& call, Inbound::ExternalOpen& request) {
  if (request.player != kMpvPlayer) {
    LOG_WARN(kDispatchTarget, "external-open: unknown player " + request.player);
    return;
  }
  report_unavailable(call, kNoExternal);
}

void serve(const Call& call, Inbound::ExternalClose&) { report_unavailable(call, kNoExternal); }

void serve_external(const Call& call, Inbound::PlayerLoad&) { report_unavailable(call, kNoExternal); }
void serve_external(const Call& call, Inbound::PlayerStop&) { report_unavailable(call, kNoExternal); }
void serve_external(const Call& call, Inbound::PlayerUnqueue&) { report_unavailable(call, kNoExternal); }
void serve_external(const Call& call, Inbound::PlayerSet&) { report_unavailable(call, kNoExternal); }
void serve_external(const Call& call, Inbound::PlayerSeek&) { report_unavailable(call, kNoExternal); }
void serve_external(const Call& call, Inbound::PlayerSubtitleAdd&) { report_unavailable(call, kNoExternal); }
void serve_external(const Call& call, Inbound::PlayerStatsOverlay&) { report_unavailable(call, kNoExternal); }
void serve_external(const Call& call, Inbound::PlayerSync&) { report_unavailable(call, kNoExternal); }

void serve_external_subtitle_file(const Call& call, const std::filesystem::path&, const std::string&) {
  report_unavailable(call, kNoExternal);
}

}  // namespace palomerine::app
