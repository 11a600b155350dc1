// Where a Matroska file's times fall on the player's timeline.
#include "container/src/mkv_timeline.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace palomerine::container {
namespace {

// Table-driven checks of two steps that follow each other. mkv_timeline picks the tick that counts
// as time zero from a layout and its cue points, then timeline_ms and ticks_to_ms turn tick counts
// into milliseconds. Conversions clamp at both ends: 0 below the start, and this 64-bit maximum
// above.
constexpr std::uint64_t kU64Max = ~std::uint64_t{0};

TEST(MkvTimeline, StartsAtTheFirstClusterElseTheEarliestCuePoint) {
  // The cue points are out of time order, so the earliest, 50, is neither the first entry nor on
  // the first entry's track.
  const std::vector<CueEntry> cues = {{.time = 300, .track = 1}, {.time = 50, .track = 2}, {.time = 100, .track = 1}};
  const struct {
    const char* name;
    std::optional<std::uint64_t> first_cluster;
    std::vector<CueEntry> cues;
    std::uint64_t first_ticks;
  } kCases[] = {
      {"first Cluster", 40, cues, 40},
      {"first Cluster after the cue points", 400, cues, 400},
      {"no Cluster in the probe", std::nullopt, cues, 50},
      {"neither", std::nullopt, {}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MkvLayout layout;
    layout.timestamp_scale = 10'000'000;
    layout.first_cluster_timestamp = c.first_cluster;
    const MkvTimeline timeline = mkv_timeline(layout, c.cues);
    EXPECT_EQ(timeline.first_ticks, c.first_ticks);
    EXPECT_EQ(timeline.timestamp_scale, 10'000'000u);
  }
}

TEST(MkvTimeline, TimesCountFromTheStartAndSaturate) {
  const MkvTimeline late{.timestamp_scale = 1'000'000, .first_ticks = 5000};
  const MkvTimeline fine{.timestamp_scale = 100'000, .first_ticks = 0};  // ticks of 100 µs
  const struct {
    const char* name;
    MkvTimeline timeline;
    // Signed and 128 bits wide, so that rows can hold -20 and a count past the 64-bit maximum.
    // With scales in nanoseconds, 6500 ticks from 5000 give 1500 * 1'000'000 ns = 1500 ms.
    __int128 ticks;
    std::uint64_t ms;
  } kCases[] = {
      {"at the start", late, 5000, 0},
      {"after it", late, 6500, 1500},
      {"before it", late, 4000, 0},
      {"a block before 0", late, -20, 0},
      {"ticks finer than ms", fine, 30, 3},
      {"a product past 64 bits", fine, kU64Max / 2, (kU64Max / 2) / 10},
      {"past 64 bits of ticks", {.timestamp_scale = 1'000'000'000, .first_ticks = 0},
       static_cast<__int128>(kU64Max) + 100, kU64Max},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(timeline_ms(c.timeline, c.ticks), c.ms);
  }
  // No start is subtracted here: 20 ticks of 10 ms are 200 ms.
  EXPECT_EQ(ticks_to_ms(20, 10'000'000), 200u);
  EXPECT_EQ(ticks_to_ms(kU64Max, 1'000'000'000), kU64Max);
}

}  // namespace
}  // namespace palomerine::container
