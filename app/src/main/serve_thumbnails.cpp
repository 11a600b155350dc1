// serve_thumbnails.cpp: seek previews of the playing video.
#include "app/src/main/serve.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/seek_preview.h"

namespace palomerine::app {

void serve(const Call& call, Inbound::PlayerThumbnail& request) {
  core::embedded::Player* player = player_of(call);
  if (!player) return;
  report_failure(call, core::embedded::player_thumbnail(player->seek_preview, request, downloads_shared_of(call)));
}

}  // namespace palomerine::app
