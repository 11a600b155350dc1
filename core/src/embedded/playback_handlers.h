// playback_handlers.h: everything the request dispatcher calls of the
// players, one call per request (main thread). The requests that carry
// "external" go to either player's face (player_face.h); the others only to
// the embedded player, while it exists. Which request calls what is written
// once, in the dispatcher's handler of each request. A handler that returns
// a failure text has done nothing the text does not say; the dispatcher
// reports it prefixed with the request's tag.
#pragma once

#include "core/src/embedded/embedded_controls.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/settings_handler.h"
#include "core/src/embedded/style_handler.h"
#include "core/src/player/control_handlers.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/player_face.h"
#include "core/src/player/stats_overlay.h"
#include "core/src/player/subtitle_add.h"
