// serve_trailers.cpp: trailer addresses for the embedded player.
#include "app/src/main/serve.h"

namespace palomerine::app {
namespace {

constexpr std::string_view kNoTrailers = "trailers are not available yet";

}  // namespace

void serve(const Call& call, Inbound::YoutubeResolve&) {
  if (player_of(call)) report_unavailable(call, kNoTrailers);
}

}  // namespace palomerine::app
