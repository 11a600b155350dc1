// The Matroska keyframe index and the reads of one keyframe, over built
// clusters in scratch files.
#include "container/src/keyframes.h"

#include <gtest/gtest.h>

#include "container/tests/ebml_builder.h"

namespace palomerine::container {
namespace {

using test::cat;
using test::el;
using test::uint_el;

constexpr std::uint32_t kCluster = 0x1F43B675;

// A SimpleBlock of track `track` at `relative` ticks, keyframe flag set.
Bytes simple_block(std::uint8_t track, std::int16_t relative, const Bytes& frame) {
  // Setting the top bit makes the track a one-byte variable-length number, which fits tracks 1 to
  // 126. The time is a signed 16-bit big-endian offset from the cluster's timestamp: 40 becomes 00
  // 28. The last byte, 0x80, is the keyframe flag with no lacing.
  Bytes body = {static_cast<std::uint8_t>(0x80 | track), static_cast<std::uint8_t>(relative >> 8),
                static_cast<std::uint8_t>(relative), 0x80};
  body.insert(body.end(), frame.begin(), frame.end());
  return el(0xA3, body);
}

// Frame bytes and error text become one string, so a table needs a single column for either
// outcome.
std::string text_of(const base::Result<Bytes, ContainerError>& result) {
  if (!result.has_value()) return container_error_fmt(result.error());
  return std::string(result.value().begin(), result.value().end());
}

TEST(Keyframes, IndexTakesTheTracksCuesSortedWithTheFirstOfEachTime) {
  // The cues are out of time order on purpose. Of the two at 2000 the one listed first, at 200,
  // must win, so sorting has to keep the order of equal times before the duplicates are dropped.
  const std::vector<CueEntry> cues = {
      {.relative_position = 7, .time = 4000, .track = 1, .cluster_position = 400},
      {.relative_position = {}, .time = 0, .track = 1, .cluster_position = 100},
      {.relative_position = 9, .time = 2000, .track = 1, .cluster_position = 200},
      {.relative_position = 3, .time = 2000, .track = 1, .cluster_position = 250},  // same time: dropped
      {.relative_position = 5, .time = 1000, .track = 2, .cluster_position = 150},  // other track
  };
  // The default timeline counts one tick as one millisecond from 0, so the times come out
  // unchanged.
  auto index = mkv_keyframe_index(cues, 1, MkvTimeline{});
  ASSERT_TRUE(index.has_value());
  const std::vector<KeyframeEntry> expected = {
      {.relative_position = {}, .size = {}, .time_ms = 0, .offset = 100},
      {.relative_position = 9, .size = {}, .time_ms = 2000, .offset = 200},
      {.relative_position = 7, .size = {}, .time_ms = 4000, .offset = 400},
  };
  EXPECT_EQ(index.value(), expected);

  // Ticks of 100 µs; a product past 64 bits still divides right.
  const std::vector<CueEntry> scaled = {{.time = 30, .track = 1}, {.time = UINT64_MAX / 2, .track = 1}};
  auto fine = mkv_keyframe_index(scaled, 1, {.timestamp_scale = 100'000});
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(fine.value()[0].time_ms, 3u);
  // 100,000 ns is a tenth of a millisecond, so the expected value is a division by 10, with no
  // product that could overflow here too.
  EXPECT_EQ(fine.value()[1].time_ms, static_cast<std::uint64_t>((UINT64_MAX / 2) / 10));

  // A track without cues gives an error, not an empty index.
  EXPECT_EQ(container_error_fmt(mkv_keyframe_index(cues, 3, MkvTimeline{}).error()), "no index");

  // On the timeline of a file whose first timestamp is 1000: times count
  // from there, and a cue point before it counts as at 0.
  auto late = mkv_keyframe_index(cues, 1, {.first_ticks = 1000});
  ASSERT_TRUE(late.has_value());
  // 2000 and 4000 become 1000 and 3000. Time 0 is held at 0, since an unsigned 0 - 1000 would wrap
  // to a huge time and sort last. The offsets do not move with the timeline.
  const std::vector<KeyframeEntry> rebased = {
      {.relative_position = {}, .size = {}, .time_ms = 0, .offset = 100},
      {.relative_position = 9, .size = {}, .time_ms = 1000, .offset = 200},
      {.relative_position = 7, .size = {}, .time_ms = 3000, .offset = 400},
  };
  EXPECT_EQ(late.value(), rebased);
}

TEST(Keyframes, ClusterScanFindsTheBlockAtTheKeyframesTime) {
  // Cluster at 1000 ticks: a track-2 block, a track-1 block at 1000, the
  // wanted track-1 block at 1040 (ms at the default scale), in a BlockGroup.
  // On the timeline of a file starting at 900 ticks they are at 100 and 140.
  const Bytes group = el(0xA0, {el(0xA1, Bytes{0x81, 0x00, 0x28, 0x00, 'K'})});
  const Bytes cluster = el(kCluster, {uint_el(0xE7, 1000), simple_block(2, 0, {'a'}),
                                      simple_block(1, 0, {'p'}), group});
  const std::uint64_t header = cluster_header_length(cluster).value();
  const MkvTimeline from_0;
  const MkvTimeline from_900{.first_ticks = 900};
  const struct {
    MkvTimeline timeline;
    std::uint64_t time_ms;
    std::optional<std::uint64_t> found;  // 0: the plain block, 1: the group
  } kCases[] = {{from_0, 1000, 0},  {from_0, 1001, 0},  {from_0, 1040, 1},  {from_0, 1041, 1}, {from_0, 1042, {}},
                {from_900, 100, 0}, {from_900, 140, 1}, {from_900, 142, {}}};
  // Expected positions are counted back from the end, because the group is the last child and the
  // plain block stands right before it. They are measured from the start of the cluster, header
  // included.
  const std::uint64_t group_at = cluster.size() - group.size();
  const std::uint64_t plain_at = group_at - simple_block(1, 0, {'p'}).size();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.timeline.first_ticks) + " " + std::to_string(c.time_ms));
    // A block matches up to 1 ms before the wanted time: 1041 finds the block at 1040, while 1042
    // finds nothing. The track-2 block also lies at 1000 and comes first, so the track number has
    // to be compared as well as the time.
    auto found = find_keyframe_block(cluster, header, 1, c.timeline, c.time_ms);
    if (!c.found) {
      EXPECT_EQ(container_error_fmt(found.error()), "unsupported: keyframe not near its cluster start");
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found.value(), *c.found == 0 ? plain_at : group_at);
  }
  EXPECT_EQ(container_error_fmt(cluster_header_length(Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x80}).error()),
            "malformed cluster");
  // 0x1F announces a four-byte ID and only three bytes are there.
  EXPECT_EQ(container_error_fmt(cluster_header_length(Bytes{0x1F, 0x43, 0xB6}).error()), "malformed cluster");
}

TEST(Keyframes, ReadsBySizeByRelativePositionAndByScan) {
  MkvTrack track;
  track.number = 1;
  // The stripped byte marks the route a result took: frames read from blocks start with '>', while
  // a sample read by its size comes back as stored.
  track.header_strip = {'>'};
  const Bytes before = simple_block(1, 0, {'x'});
  const Bytes cluster = el(kCluster, {uint_el(0xE7, 500), before, simple_block(1, 40, {'k', 'f'})});
  // The 100 leading bytes keep file offsets apart from positions inside the cluster, and the four
  // bytes after it serve as a bare sample.
  const Bytes file = cat({Bytes(100, 0), cluster, Bytes{'s', 'a', 'm', 'p'}});
  test::ScratchFile scratch(file);
  Source source = test::local_source(scratch.path());

  // A relative position counts from the first byte after the cluster's header, so the header is
  // subtracted along with the last block.
  const std::uint64_t rel = cluster.size() - simple_block(1, 40, {'k', 'f'}).size() -
                            cluster_header_length(cluster).value();
  // An entry with a size is read as plain bytes. Otherwise the relative position leads to the
  // block, and without one the cluster is scanned for the time: 540 is 500 + 40 and gives "kf",
  // 500 gives "x". Offset 99 falls on a filler byte before the cluster, and relative position 0 on
  // the timestamp element, which is no block. A size one byte over the cap is refused as too
  // large.
  const struct {
    const char* name;
    KeyframeEntry entry;
    const char* outcome;
  } kCases[] = {
      {"sample", {.size = 4, .time_ms = 0, .offset = 100 + cluster.size()}, "samp"},
      {"sample the file ends inside", {.size = 9, .time_ms = 0, .offset = 100 + cluster.size()}, "malformed sample"},
      {"sample over the cap", {.size = kMaxBlockBytes + 1, .time_ms = 0, .offset = 0},
       "unsupported: keyframe larger than 64 MiB"},
      {"relative position", {.relative_position = rel, .time_ms = 540, .offset = 100}, ">kf"},
      {"cluster scan", {.time_ms = 540, .offset = 100}, ">kf"},
      {"cluster scan, earlier keyframe", {.time_ms = 500, .offset = 100}, ">x"},
      {"not a cluster", {.relative_position = 0, .time_ms = 540, .offset = 99}, "malformed cluster"},
      {"relative position at another element", {.relative_position = 0, .time_ms = 540, .offset = 100},
       "malformed block"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(read_keyframe(source, track, c.entry, MkvTimeline{}, 98'304)), c.outcome);
  }
}

}  // namespace
}  // namespace palomerine::container
