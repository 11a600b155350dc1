/*
 * Turns tick counts into milliseconds on a player's timeline. mkv_timeline picks the tick that
 * counts as 0; timeline_ms subtracts it from a time and passes the rest to ticks_to_ms, which
 * applies the scale. Results clamp at both ends instead of wrapping.
 */
#include "container/src/mkv_timeline.h"

#include <algorithm>
#include <limits>

namespace palomerine::container {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

}  // namespace

MkvTimeline mkv_timeline(const MkvLayout& layout, std::span<const CueEntry> cues) {
  MkvTimeline timeline{layout.timestamp_scale, 0};
  if (layout.first_cluster_timestamp) {
    timeline.first_ticks = *layout.first_cluster_timestamp;
  } else if (!cues.empty()) {
    timeline.first_ticks =
        std::min_element(cues.begin(), cues.end(), [](const auto& a, const auto& b) { return a.time < b.time; })->time;
  }
  return timeline;
}

std::uint64_t ticks_to_ms(std::uint64_t ticks, std::uint64_t timestamp_scale) {
  // Both factors are below 2^64, so the product fits in 128 bits.
  const unsigned __int128 ms = static_cast<unsigned __int128>(ticks) * timestamp_scale / 1'000'000;
  // Multiplying before dividing keeps fractional scales: 3 ticks at scale 500,000 give 1 ms, where
  // dividing the scale first would give 0.
  return ms > kU64Max ? kU64Max : static_cast<std::uint64_t>(ms);
}

std::uint64_t timeline_ms(const MkvTimeline& timeline, __int128 ticks) {
  // Signed, so a time before the start turns negative rather than huge.
  const __int128 from_start = ticks - static_cast<__int128>(timeline.first_ticks);
  if (from_start <= 0) return 0;
  const std::uint64_t capped = from_start > kU64Max ? kU64Max : static_cast<std::uint64_t>(from_start);
  return ticks_to_ms(capped, timeline.timestamp_scale);
}

}  // namespace palomerine::container
