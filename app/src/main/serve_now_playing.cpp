// serve_now_playing.cpp: what plays, for the desktop's media controls and the
// chat-client presence.
#include "app/src/main/serve.h"
#include "core/src/now_playing/now_playing.h"

namespace palomerine::app {

void serve(const Call&, Inbound::NowPlaying& request) { core::now_playing::set_now_playing(std::move(request.item)); }

}  // namespace palomerine::app
