// serve_trailers.cpp: trailer addresses for the embedded player.
#include "app/src/main/serve.h"
#include "core/src/youtube/trailer_resolver.h"

namespace palomerine::app {

// The answer comes later from the resolver's own thread; without a player
// there is nothing to play a trailer in, so the request is dropped.
void serve(const Call& call, Inbound::YoutubeResolve& request) {
  if (core::embedded::Player* player = player_of(call)) {
    core::youtube::player_resolve_trailer(*player, request.request, request.id);
  }
}

}  // namespace palomerine::app
