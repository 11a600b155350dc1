// event_thread.h: the body of "mpv-events", the only reader of the embedded
// player's libmpv event queue. Each cycle waits for one event of a known kind
// (or a time-out, or a wakeup), hands it to the player's event handling and
// ends when the player's release sets `stop` and wakes libmpv, or when libmpv
// shuts down. The thread calls libmpv through its own `MpvApi` reference and
// sends its events to the player's sink on this thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "core/src/bridge/event_sink.h"
#include "core/src/embedded/subtitles/subtitle_fallback.h"
#include "core/src/embedded/subtitles/subtitle_index_state.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/player/player_records.h"

namespace palomerine::core::embedded {

// What the thread is given by `Player::create`; the shared records are
// references it releases when it ends.
struct EventThreadStart {
  mpv::SharedMpvApi api;
  bridge::EventSink sink;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<player::PlayerSettings> settings;
  std::shared_ptr<player::SubtitleScale> subtitle_scale;
  std::shared_ptr<SubtitleIndexState> subtitle_index;
  std::string shader_path;                        // the upscaling shader file
  std::chrono::steady_clock::time_point created;  // when the player was made
  // Loads whose subtitle mode this libmpv cannot carry; may be null.
  std::shared_ptr<SubtitleFallbacks> subtitle_fallbacks{};
};

// Runs the loop until `stop` is set or libmpv shuts down, then releases the
// start state (the last `MpvApi` reference, if it is one, ends the instance).
void run_mpv_events_thread(EventThreadStart start);

}  // namespace palomerine::core::embedded
