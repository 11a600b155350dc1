// player_records.h: the small records the embedded player shares between the
// main thread's handlers and its threads. Each sits behind its own mutex (or
// is atomic), held only for the read or update at hand; no code holds two of
// them at once, and none is held across a libmpv call or a channel wait.
// std::mutex is never poisoned: a holder cannot leave one in a failed state.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/src/bridge/records_settings.h"

namespace palomerine::core::player {

// A value and the mutex that guards it.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value{};
};

// Shared by the settings handler (main thread) and "mpv-events".
struct PlayerSettings {
  // A sound profile waiting for the event thread, which takes it; guarded by
  // `sound_mutex`.
  std::mutex sound_mutex;
  std::optional<bridge::Sound> pending_sound;
  // The page's switches; plain atomics, no lock.
  std::atomic<bool> dovi_enabled{true};
  std::atomic<bool> upscaling{false};
  std::atomic<bool> super_resolution{false};
};

// The subtitle scale the style asked for and what "sub-scale" needs to know
// about the current subtitle track: picture-based tracks are never scaled.
// Written by the style handler (scale) and "mpv-events" (tracks).
struct SubtitleScaleFields {
  std::optional<double> requested_scale;
  std::vector<std::string> bitmap_track_ids;
  std::optional<std::string> current_track_id;
  bool current_is_bitmap = false;
};
using SubtitleScale = Guarded<SubtitleScaleFields>;

// The value for "sub-scale": nothing without a requested scale; "1" while a
// picture-based track is current; else the requested scale as the shortest
// plain decimal ("1.5", a whole number without a point).
std::optional<std::string> sub_scale_value(const SubtitleScaleFields& scale);

// Trailer addresses given to the page, each with the address loaded in its place.
using TrailerCache = Guarded<std::map<std::string, std::string>>;

}  // namespace palomerine::core::player
