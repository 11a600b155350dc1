// both_players_calls.h: what the player and window requests (serve_player.cpp,
// serve_window.cpp) call of the two players, one call per request (main
// thread). The other serve files that reach a player include what they call
// themselves: the seek previews (serve_thumbnails.cpp, player_thumbnail of
// core/src/embedded/seek_preview.h), the trailers (serve_trailers.cpp,
// player_resolve_trailer of core/src/youtube/trailer_resolver.h), the library
// versions (serve_app.cpp) and the external players' list (serve_external.cpp). The requests that carry
// "external" go to either player's face (core/src/player/player_face.h),
// through operations written once in the layer both players share; the
// others only to the embedded player (core/src/embedded), while it exists.
// Which request calls what is written once, in the dispatcher's handler of
// each request (serve_player.cpp). A handler that returns a failure text has
// done nothing the text does not say; the dispatcher reports it prefixed with
// the request's tag. The list lives beside the dispatcher, not in core: the
// shared layer includes neither player's folder, and a player's folder holds
// only that player's own calls.
#pragma once

#include "core/src/embedded/embedded_controls.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/settings_handler.h"
#include "core/src/embedded/style_handler.h"
#include "core/src/embedded/subtitles/subtitle_index.h"
#include "core/src/embedded/subtitles/subtitle_lines.h"
#include "core/src/player/control_handlers.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/player_face.h"
#include "core/src/player/stats_overlay.h"
#include "core/src/player/subtitle_add.h"
