// mpris_state.h: the state behind the desktop media controls and the rules
// that move it: a new snapshot from the now-playing hub, the extrapolated
// position between snapshots, the current track's id. Plain values; the
// caller holds the state's lock and passes the monotonic time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/src/now_playing/media_snapshot.h"

namespace palomerine::app::media {

using Instant = std::chrono::steady_clock::time_point;

struct MprisState {
  std::optional<std::string> title;  // none: no track
  std::optional<std::string> artist;
  std::optional<std::string> art_url;
  std::optional<Instant> last_update;
  std::int64_t length_us = 0;      // 0: no duration
  std::uint64_t track_counter = 0;  // distinct tracks seen; part of the track id
  double position_ms = 0;          // at `last_update`
  bool playing = false;            // at `last_update`
  bool can_go_next = false;
  bool can_go_previous = false;
};

// A jump between the extrapolated and the reported position beyond this is
// announced as a seek; smaller ones are the player's own drift.
constexpr double kSeekThresholdMs = 1500;

// The position at `now` in microseconds: the stored one, advanced by the
// time since the last update while playing (a clock that reads earlier adds
// nothing); not-a-number gives 0, beyond the range saturates.
std::int64_t mpris_position_us(const MprisState& state, Instant now);

// Takes a snapshot (null: nothing plays) into the state. True when it is a
// seek: the same track, and the reported position more than the threshold
// away from the extrapolated one.
bool apply_media_snapshot(MprisState& state, const core::now_playing::MediaSnapshot* snapshot, Instant now);

// The object path of the current track: the application id as a path, then
// "/track/" and the counter.
std::string mpris_track_id(const MprisState& state);

// `name` as object path elements: each "." starts an element; a character
// that no element may hold, and an empty element, become "_".
std::string object_path_of_name(std::string_view name);

}  // namespace palomerine::app::media
