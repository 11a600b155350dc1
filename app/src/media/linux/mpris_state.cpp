/*
 * Turns snapshots into the state and answers for the position in between. A snapshot stores a
 * position and its time; later reads add the time elapsed since, and the next snapshot is compared
 * with that prediction to tell a seek from ordinary progress.
 */
#include "app/src/media/linux/mpris_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/src/platform/linux/application_id.h"
#include "base/src/char_class.h"

namespace palomerine::app::media {

namespace {

// mpris_position_us in milliseconds, before the conversion.
double mpris_position_ms(const MprisState& state, Instant now) {
  // Example: 10000 ms stored while playing reads as 12000 two seconds later; paused, it stays
  // 10000.
  if (!state.last_update || !state.playing) return state.position_ms;
  const auto elapsed = now - *state.last_update;
  if (elapsed.count() <= 0) return state.position_ms;
  return state.position_ms + std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

std::int64_t mpris_position_us(const MprisState& state, Instant now) {
  const double us = mpris_position_ms(state, now) * 1000;
  // Not-a-number would pass both range checks below and reach the cast, where its result is
  // undefined.
  if (std::isnan(us)) return 0;
  // 2^63 is exact as a double; the range check runs before the conversion.
  if (us >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (us <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(us);
}

bool apply_media_snapshot(MprisState& state, const core::now_playing::MediaSnapshot* snapshot, Instant now) {
  if (!snapshot) {
    const std::uint64_t counter = state.track_counter;
    state = MprisState{};
    state.track_counter = counter;  // the next item gets the next number
    return false;
  }
  // Computed before the fields are overwritten. With 12000 predicted, a reported 12800 is drift
  // and 14000 is a seek, being 2000 away.
  const double predicted = mpris_position_ms(state, now);
  // Title and artist alone identify a track: new artwork or a corrected duration keeps the number,
  // and so does an item that repeats both texts.
  const bool same_track = state.title && *state.title == snapshot->title && state.artist == snapshot->subtitle;
  if (!same_track) ++state.track_counter;
  state.title = snapshot->title;
  state.artist = snapshot->subtitle;
  state.art_url = snapshot->artwork;
  state.length_us = snapshot->duration ? core::now_playing::media_time_whole_us(*snapshot->duration) : 0;
  state.can_go_next = snapshot->next;
  state.can_go_previous = snapshot->previous;
  state.playing = snapshot->playing;
  state.position_ms = static_cast<double>(snapshot->position.count()) / 1e6;
  state.last_update = now;
  return same_track && std::fabs(predicted - state.position_ms) > kSeekThresholdMs;
}

// Examples: "org.my-app" gives "/org/my_app", "a..b" gives "/a/_/b", and an empty name gives "/_".
std::string object_path_of_name(std::string_view name) {
  std::string path;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = std::min(name.find('.', start), name.size());
    path += '/';
    // An element may not be empty.
    if (dot == start) path += '_';
    for (char c : name.substr(start, dot - start)) {
      path += base::is_ascii_alnum(c) || c == '_' ? c : '_';
    }
    if (dot == name.size()) return path;
    start = dot + 1;
  }
}

std::string mpris_track_id(const MprisState& state) {
  return object_path_of_name(platform::kApplicationId) + "/track/" + std::to_string(state.track_counter);
}

}  // namespace palomerine::app::media
