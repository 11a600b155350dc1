// serve_now_playing.cpp: what plays, for the desktop's media controls.
#include "app/src/main/serve.h"

namespace palomerine::app {
namespace {

constexpr std::string_view kNoNowPlaying = "now-playing integrations are not available yet";

}  // namespace

void serve(const Call& call, Inbound::NowPlaying&) { report_unavailable(call, kNoNowPlaying); }

}  // namespace palomerine::app
