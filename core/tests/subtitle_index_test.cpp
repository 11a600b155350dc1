// The subtitle index's rules: cue points to lines, the answer keyed by the
// player's tracks, and the collector that sends each followed line once.
#include "core/src/embedded/subtitles/subtitle_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/src/embedded/subtitles/subtitle_cue_lines.h"

namespace palomerine::core::embedded {
namespace {

using bridge::Outbound;
using bridge::TimeRange;

// Writes lines as "(start,end)" with nothing between them, so no lines at all give an empty
// string.
std::string text_of(const container::SubtitleLines& lines) {
  std::string out;
  for (const auto& line : lines) out += "(" + std::to_string(line.start_ms) + "," + std::to_string(line.end_ms) + ")";
  return out;
}

// Cue points that carry a start and no duration, which leaves the end of a line for the rules to
// work out.
std::vector<CuePoint> starts(std::initializer_list<std::uint64_t> ms) {
  std::vector<CuePoint> points;
  for (std::uint64_t s : ms) points.push_back({s, std::nullopt});
  return points;
}

TEST(SubtitleCueLines, TextAndPictureRules) {
  // Three of these ten points last 100 ms or less (50, 100 and 20), which is the 30 % of the case
  // below. Lines then come from the points' own durations instead of from pairs of show and clear,
  // and the short ones are dropped: what remains is 2000 + 800, the line from 2000 to 2800.
  std::vector<CuePoint> mixed_durations = starts({0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000});
  mixed_durations[1].duration_ms = 50;
  mixed_durations[4].duration_ms = 100;
  mixed_durations[6].duration_ms = 20;
  mixed_durations[2].duration_ms = 800;
  // A text line without a duration ends at the next start or after 4 s, whichever is sooner, so
  // the last point at 3000 ends at 7000. A duration of 0 gives no line. The saturating case starts
  // 1 below the largest 64-bit value, and adding 10 stops at that value instead of wrapping to a
  // small number. A picture point needs a later one to clear it, so a single one gives nothing.
  const struct {
    const char* name;
    bool bitmap;
    std::vector<CuePoint> points;
    const char* lines;
  } kCases[] = {
      {"text, no durations", false, starts({1000, 3000}), "(1000,3000)(3000,7000)"},
      {"text, durations", false, {{1000, 500}, {3000, 0}}, "(1000,1500)"},
      {"text, next cue point later than 4 s", false, starts({0, 9000}), "(0,4000)(9000,13000)"},
      {"text, saturating end", false, {{~std::uint64_t{0} - 1, 10}}, "(18446744073709551614,18446744073709551615)"},
      {"pgs, pictures and clears", true, starts({0, 2000, 5000, 7000}), "(0,2000)(5000,7000)"},
      {"pgs, 30 % short durations", true, mixed_durations, "(2000,2800)"},
      {"pgs, one cue point", true, starts({1000}), ""},
      {"pgs, none", true, {}, ""},
      {"pgs, gaps too short to show", true, starts({0, 100, 200, 300}), "(100,200)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(c.bitmap ? bitmap_cue_lines(c.points) : text_cue_lines(c.points)), c.lines);
  }
}

// Time and duration are in the container's ticks; track_cue_points turns them into milliseconds.
container::CueEntry cue(std::uint64_t time, std::uint64_t track, std::optional<std::uint64_t> duration = {}) {
  container::CueEntry entry;
  entry.time = time;
  entry.track = track;
  entry.duration = duration;
  return entry;
}

TEST(SubtitleCueLines, CuePointsOfATrack) {
  const std::vector<container::CueEntry> cues = {
      cue(300, 3),
      cue(100, 3, 20),
      cue(100, 3),  // same start: the first stays
      cue(50, 1),
  };
  // The scale is in nanoseconds per tick, so tick 100 becomes 1000 ms and a duration of 20 becomes
  // 200 ms. The cues are given out of order and for two tracks; the result holds track 3 alone,
  // sorted by start. The 200 ms also shows which of the two cues at tick 100 was kept, as the
  // other has no duration.
  const std::vector<CuePoint> points = track_cue_points(cues, 3, {.timestamp_scale = 10'000'000});  // 10 ms ticks
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].start_ms, 1000u);
  EXPECT_EQ(points[0].duration_ms, std::optional<std::uint64_t>(200));
  EXPECT_EQ(points[1].start_ms, 3000u);
  // Ticks beyond what milliseconds hold saturate instead of wrapping.
  const std::vector<container::CueEntry> huge = {cue(~std::uint64_t{0}, 1)};
  // One tick is a whole second here, so the largest tick count times 1000 would overflow 64 bits.
  EXPECT_EQ(track_cue_points(huge, 1, {.timestamp_scale = 1'000'000'000})[0].start_ms, ~std::uint64_t{0});
  // Counted from the file's first timestamp; a cue point before it counts
  // as at 0.
  const std::vector<CuePoint> shifted = track_cue_points(cues, 3, {.timestamp_scale = 10'000'000, .first_ticks = 150});
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_EQ(shifted[0].start_ms, 0u);
  EXPECT_EQ(shifted[1].start_ms, 1500u);
}

// Two player tracks beside two lists of ranges, paired by position: "3" has one range and "12" has
// two. replace_source comes first because it makes the source that the index is stored in, and it
// would drop an index set earlier.
SubtitleIndexFields fields_with_index() {
  SubtitleIndexFields fields;
  fields.subtitle_tracks = {{"3", false}, {"12", true}};
  fields.replace_source("http://127.0.0.1/a.mkv", {});
  fields.source->index = FileSubtitleIndex{{{1000, 2000}}, {{0, 500}, {700, 900}}};
  return fields;
}

// An event without tracks reads "null". Otherwise it gives the number of ranges per track id, in
// the text order of the ids, so "12" comes before "3" although the player lists "3" first.
std::string index_text(const Outbound& event) {
  const auto& index = std::get<Outbound::PlayerSubtitleIndex>(event.value);
  if (!index.tracks) return "null";
  std::string out;
  for (const auto& [id, ranges] : *index.tracks) out += id + ":" + std::to_string(ranges.size()) + " ";
  return out;
}

TEST(SubtitleIndex, AnswerMatchesThePlayersTracksByPosition) {
  EXPECT_EQ(index_text(build_subtitle_index_event(SubtitleIndexFields{})), "null");
  SubtitleIndexFields fields = fields_with_index();
  EXPECT_EQ(index_text(build_subtitle_index_event(fields)), "12:2 3:1 ");
  // Three tracks against two lists leave no sure pairing by position, so the whole answer is
  // withheld, not just the part for the extra track.
  fields.subtitle_tracks.push_back({"14", false});  // the player lists one more than the file
  EXPECT_EQ(index_text(build_subtitle_index_event(fields)), "null");
  fields = fields_with_index();
  fields.source->index = FileSubtitleIndex{};  // a failed build
  // Clearing the tracks makes the counts equal at zero. The answer must still be null and not an
  // empty set of tracks.
  fields.subtitle_tracks.clear();
  EXPECT_EQ(index_text(build_subtitle_index_event(fields)), "null");
  fields = fields_with_index();
  fields.replace_source("http://127.0.0.1/b.mkv", {});  // a new load leaves no index
  EXPECT_EQ(index_text(build_subtitle_index_event(fields)), "null");
}

TEST(SubtitleIndex, FollowedLinesAreSentOnce) {
  SubtitleIndexFields fields = fields_with_index();
  EXPECT_FALSE(lookup_subtitle_index(fields));  // nothing followed
  EXPECT_FALSE(collect_subtitle_lines(fields, {{1, 2}}));
  // "12" is the second track, so the lookup gives the second list, with its two ranges.
  fields.lines_track = "12";
  auto ranges = lookup_subtitle_index(fields);
  ASSERT_TRUE(ranges);
  auto first = collect_subtitle_lines(fields, *ranges);
  ASSERT_TRUE(first);
  const auto& lines = std::get<Outbound::PlayerSubtitleLines>(first->value);
  EXPECT_EQ(lines.track, "12");
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[1].start_ms, 700);
  // collect_subtitle_lines notes in sent_lines what it hands out, so the same ranges give nothing
  // the second time.
  EXPECT_FALSE(collect_subtitle_lines(fields, *ranges));  // already sent
  // Keys are whole milliseconds: 700.4 is the line already sent; odd values do not throw the set off.
  auto more = collect_subtitle_lines(fields, {{700.4, 900.2}, {NAN, 1e300}, {NAN, 1e300}, {-1e300, 5}});
  ASSERT_TRUE(more);
  EXPECT_EQ(std::get<Outbound::PlayerSubtitleLines>(more->value).lines.size(), 2u);
  fields.sent_lines.clear();  // a new lines request sends all again
  EXPECT_TRUE(collect_subtitle_lines(fields, *ranges));
  // An id that the player does not list has no position, and so no ranges.
  fields.lines_track = "99";
  EXPECT_FALSE(lookup_subtitle_index(fields));
}

}  // namespace
}  // namespace palomerine::core::embedded
