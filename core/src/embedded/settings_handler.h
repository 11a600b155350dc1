// settings_handler.h: the embedded player's "player-settings": decoding,
// audio output, the demuxer cache, and the switches and sound profile that
// "mpv-events" applies (woken with mpv_wakeup). Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/src/bridge/records_settings.h"
#include "core/src/player/control_handlers.h"

namespace palomerine::core::embedded {

class Player;

// "hwdec", "audio-channels", "audio-spdif", "audio-delay", "audio-device"
// (only when given), then, with a default cache size, "demuxer-max-bytes"
// and "demuxer-max-back-bytes": cacheMb millions of bytes (saturating; the
// default for 0), a quarter of it behind the play position, the rest ahead.
std::vector<player::PropertyPair> settings_pairs(const bridge::Settings& settings,
                                                 std::optional<std::uint64_t> cache_default);

// Sets the properties, exchanges the three switches (logging
// "set dolby-vision=true" and the like for each that changed, and waking
// "mpv-events" after a change of upscaling or super resolution), and leaves
// the sound profile for "mpv-events" (logging "set sound=..." when it
// changed) and wakes it.
void apply_player_settings(Player& player, const bridge::Settings& settings);

}  // namespace palomerine::core::embedded
