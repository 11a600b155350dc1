// media_snapshot.h: what the now-playing hub hands the desktop media controls,
// and the process-wide slot of the controls' updater. The updater is called
// with the hub's lock held, on whichever thread publishes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace palomerine::core::now_playing {

struct MediaSnapshot {
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> imdb;
  std::optional<std::string> artwork;
  bool previous = false;
  bool next = false;
  bool discord = false;
  std::chrono::nanoseconds position{0};                // never negative
  std::optional<std::chrono::nanoseconds> duration;  // present only when above 0
  bool playing = false;

  bool operator==(const MediaSnapshot&) const = default;
};

// Called with the snapshot while an item is set, with null when none is.
using MprisUpdater = std::function<void(const MediaSnapshot*)>;

// Fills the slot; false (and `updater` is dropped) when it is filled.
bool set_mpris_updater(MprisUpdater updater);

// Empties the slot when the media controls stop. What it held is kept, never
// freed: a player thread may be calling it at this moment.
void clear_mpris_updater();

// The updater in the slot, or null while the media controls are off.
const MprisUpdater* mpris_updater();

// Milliseconds (a player's float) as a snapshot time: negative and
// not-a-number count as 0, values beyond the range saturate.
std::chrono::nanoseconds media_time_from_ms(double ms);

// Whole milliseconds and microseconds of a snapshot time, truncated.
std::int64_t media_time_whole_ms(std::chrono::nanoseconds time);
std::int64_t media_time_whole_us(std::chrono::nanoseconds time);

}  // namespace palomerine::core::now_playing
