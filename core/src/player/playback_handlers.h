// playback_handlers.h: everything the request dispatcher calls of the
// embedded player, one call per request (main thread, while the player
// exists and the request is not for the external player). A handler that
// returns a failure text has done nothing the text does not say; the
// dispatcher reports it prefixed with the request's tag.
//
//   "player-load"          player_load(player, r.options, downloads)
//   "player-seek"          player_seek(player, r.position_ms)
//   "player-stop"          player_stop(player)
//   "player-set"           player_set(player, r.changes)
//   "player-style"         apply_subtitle_style(player, r.style)
//   "player-settings"      apply_player_settings(player, r.settings)
//   "player-unqueue"       player_unqueue(player)
//   "player-key"           player_key(player, r.key)
//   "player-subtitle-add"  player_subtitle_add(player, r.url, r.title, r.language, r.replace, downloads)
//   "subtitle-file"        player_add_subtitle_file(player, stored_path, title)
//   "player-stats-overlay" player_stats_overlay(player, r.page)
//   "player-frame"         set_sub_visibility(*player.api, subtitles ? "yes" : "no")
//   "audio-devices"        request_channel_send(player, PlayerRequest::AudioDevices{})
//   "app-info"             clone_library_versions(player)
#pragma once

#include "core/src/player/control_handlers.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/player.h"
#include "core/src/player/settings_handler.h"
#include "core/src/player/stats_overlay.h"
#include "core/src/player/style_handler.h"
#include "core/src/player/subtitle_add.h"
