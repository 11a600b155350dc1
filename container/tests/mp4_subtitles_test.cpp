// Subtitle line times of MP4 tracks built byte by byte: handlers, sample
// formats, edit lists, damaged tables and forged counts.
#include "container/src/mp4_subtitles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "container/tests/mp4_builder.h"

namespace palomerine::container {
namespace {

using namespace mp4_test;

// A tx3g track: 3 samples of 1000 units at 1/1000 s, sizes 2, 20, 20.
TrackSpec text_track() {
  // A tx3g sample begins with a 2-byte text length, so the first sample, 2 bytes long, holds no
  // text and gives no line. The other two give 1000-2000 and 2000-3000, the times that the tests
  // below shift or lose.
  return {.track_id = 2, .handler = "sbtl", .entry_type = "tx3g", .entry_children = {}, .timescale = 1000,
          .sample_size = 0, .sample_count = 3, .sizes = {2, 20, 20}, .stts = {{3, 1000}}};
}

Bytes trak_with(const TrackSpec& t, const std::vector<Bytes>& extra) {
  // The extra boxes, such as edts or tref, go between the tkhd and the mdia.
  std::vector<Bytes> parts = {make_tkhd(t.track_id)};
  parts.insert(parts.end(), extra.begin(), extra.end());
  parts.push_back(make_mdia(t));
  return box("trak", cat_all(parts));
}

// Each track becomes one pair of brackets, so "[]" is a track without lines and "" is no track at
// all. A space follows every line, which is why the expected texts end in " ]".
std::string text_of(const base::Result<std::vector<SubtitleLines>, ContainerError>& tracks) {
  if (!tracks.has_value()) return container_error_fmt(tracks.error());
  std::string out;
  for (const SubtitleLines& lines : tracks.value()) {
    out += "[";
    for (const SubtitleLine& line : lines) out += std::to_string(line.start_ms) + "-" + std::to_string(line.end_ms) + " ";
    out += "]";
  }
  return out;
}

TEST(Mp4Subtitles, LineTimes) {
  // In wvtt 8 bytes are no more than the header of an empty box, so only the 9-byte sample gives a
  // line.
  TrackSpec wvtt = text_track();
  wvtt.entry_type = "wvtt";
  wvtt.sizes = {8, 9, 8};
  // A subtitle track in a format that is not read keeps its place in the result, with no lines.
  TrackSpec other_format = text_track();
  other_format.handler = "subt";
  other_format.entry_type = "stpp";
  TrackSpec short_sizes = text_track();
  short_sizes.sample_count = 2;
  // One size of 20 for all samples makes the first one count as text too, so three lines come out.
  TrackSpec default_size = text_track();
  default_size.sample_size = 20;
  default_size.sizes = {};
  TrackSpec two_runs = text_track();
  two_runs.stts = {{1, 1000}, {0, 5}, {2, 500}};
  TrackSpec timescale_90k = text_track();
  timescale_90k.timescale = 90'000;
  timescale_90k.stts = {{3, 45'000}};
  // The fourth number is the movie timescale, in which empty edits are measured: 600 units at 600
  // per second delay the lines by 1000 ms.
  const Bytes mvhd_600 = box("mvhd", u32s({0, 0, 0, 600, 0}));
  const struct {
    const char* name;
    Bytes moov;
    const char* lines;
  } kCases[] = {
      {"tx3g", make_trak(text_track()), "[1000-2000 2000-3000 ]"},
      {"empty edit then media time 1000", trak_with(text_track(), {box("edts", elst_v0({{500, -1}, {0, 1000}}))}),
       "[500-1500 1500-2500 ]"},
      {"empty edit at movie timescale 600", cat({mvhd_600, trak_with(text_track(), {box("edts", elst_v0({{600, -1}}))})}),
       "[2000-3000 3000-4000 ]"},
      {"media start inside a sample", trak_with(text_track(), {box("edts", elst_v0({{0, 1500}}))}),
       "[0-500 500-1500 ]"},
      {"wvtt: 8 bytes are empty, 9 are not", make_trak(wvtt), "[1000-2000 ]"},
      {"other sample format", make_trak(other_format), "[]"},
      {"stsz holds fewer samples than stts", make_trak(short_sizes), "[1000-2000 ]"},
      {"default sample size", make_trak(default_size), "[0-1000 1000-2000 2000-3000 ]"},
      {"stts runs, one of 0 samples", make_trak(two_runs), "[1000-1500 1500-2000 ]"},
      {"90 kHz timescale", make_trak(timescale_90k), "[500-1000 1000-1500 ]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(mp4_subtitle_lines(c.moov)), c.lines);
  }
}

TEST(Mp4Subtitles, WhichTracksTakeAPlace) {
  TrackSpec video;  // the builder's default video track, id 7
  TrackSpec sound;
  sound.handler = "soun";
  // This track differs from text_track only in its handler and id. The video's chap reference
  // names it, and it gets no place in the result.
  TrackSpec chapters = text_track();
  chapters.handler = "text";
  chapters.track_id = 9;
  TrackSpec second = text_track();
  second.track_id = 3;
  second.handler = "subp";
  // Only the first sample has text here, so the list 0-1000 can be told apart from that of the
  // other track.
  second.sizes = {20, 2, 2};
  const Bytes moov = cat({trak_with(video, {box("tref", box("chap", u32s({9})))}), make_trak(sound),
                          make_trak(text_track()), make_trak(chapters), make_trak(second)});
  EXPECT_EQ(text_of(mp4_subtitle_lines(moov)), "[1000-2000 2000-3000 ][0-1000 ]");
  EXPECT_EQ(text_of(mp4_subtitle_lines(cat({box("mvex", {}), make_trak(text_track())}))),
            "unsupported: fragmented MP4");
  // A moov without tracks is a success with an empty list, not an error.
  EXPECT_EQ(text_of(mp4_subtitle_lines({})), "");
}

// A damaged table costs its own track its lines and nothing else.
TEST(Mp4Subtitles, DamagedTablesEmptyTheirTrack) {
  TrackSpec sizes_short = text_track();
  sizes_short.sizes = {20, 20};  // the third size is missing
  TrackSpec zero_timescale = text_track();
  zero_timescale.timescale = 0;
  TrackSpec short_mdhd = text_track();
  short_mdhd.mdhd = Bytes{1, 0, 0, 0};
  TrackSpec no_stts_entries = text_track();
  no_stts_entries.stts = {};
  Bytes stts_past_body = make_trak(text_track());
  {
    // The stts claims 2 entries; the second lies past its body.
    const Bytes stts = box("stts", table(1, pairs({{3, 1000}})));
    const auto at = std::search(stts_past_body.begin(), stts_past_body.end(), stts.begin(), stts.end());
    ASSERT_NE(at, stts_past_body.end());
    // Behind the 8-byte header and 4 bytes of version and flags, the count fills bytes 12 to 15;
    // this is its lowest byte.
    at[15] = 2;
  }
  Bytes stsd_oversized = make_trak(text_track());
  {
    const std::string type = "tx3g";
    const auto at = std::search(stsd_oversized.begin(), stsd_oversized.end(), type.begin(), type.end());
    ASSERT_NE(at, stsd_oversized.end());
    // The size is the four bytes before the type, high byte first, so at[-3] counts in units of
    // 65,536.
    at[-3] = 1;  // the entry claims 64 KiB more than it has
  }
  const struct {
    const char* name;
    // A damaged elst costs a subtitle track all its lines, whereas the video reader leaves its
    // times unshifted when an edit is cut short.
    Bytes trak;
  } kCases[] = {
      {"per-sample size past stsz", make_trak(sizes_short)},
      {"timescale 0", make_trak(zero_timescale)},
      {"mdhd version 1, too short", make_trak(short_mdhd)},
      {"stts without entries", make_trak(no_stts_entries)},
      {"stts entry past its body, after lines", stts_past_body},
      {"sample entry larger than stsd", stsd_oversized},
      {"elst entry past its body", trak_with(text_track(), {box("edts", box("elst", u32s({0, 1, 500})))})},
      {"elst body too short", trak_with(text_track(), {box("edts", box("elst", u32s({0})))})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The damaged track comes first, so this also shows that it keeps its place and that the walk
    // goes on to the next one.
    EXPECT_EQ(text_of(mp4_subtitle_lines(cat({c.trak, make_trak(text_track())}))),
              "[][1000-2000 2000-3000 ]");
  }
}

TEST(Mp4Subtitles, ForgedCountsAndTimesStayBounded) {
  TrackSpec huge_count = text_track();
  huge_count.sample_size = 20;
  huge_count.sample_count = 0xFFFF'FFFF;
  // A count beyond the bound gives an empty list, not the lines up to the bound.
  huge_count.stts = {{0xFFFF'FFFF, 1}};
  TrackSpec huge_deltas = text_track();
  huge_deltas.timescale = 1;
  huge_deltas.sizes = {20, 20, 20};
  // Each sample lasts 4,294,967,295 seconds, so the milliseconds need far more than 32 bits and
  // still have to come out exact.
  huge_deltas.stts = {{3, 0xFFFF'FFFF}};
  // Version 1 with two entries, each a 64-bit duration, a 64-bit media time of -1 that marks it as
  // empty, and a rate of 1.0. Adding them up stops at the 64-bit maximum, where both lines end up,
  // and does not wrap.
  Bytes elst_v1 = u32s({0x0100'0000, 2});
  put_u64(elst_v1, ~std::uint64_t{0});  // an empty edit as long as can be
  put_u64(elst_v1, ~std::uint64_t{0});
  put_u32(elst_v1, 0x10000);
  put_u64(elst_v1, ~std::uint64_t{0});
  put_u64(elst_v1, ~std::uint64_t{0});
  put_u32(elst_v1, 0x10000);
  EXPECT_EQ(text_of(mp4_subtitle_lines(make_trak(huge_count))), "[]");
  EXPECT_EQ(text_of(mp4_subtitle_lines(make_trak(huge_deltas))),
            "[0-4294967295000 4294967295000-8589934590000 8589934590000-12884901885000 ]");
  EXPECT_EQ(text_of(mp4_subtitle_lines(trak_with(text_track(), {box("edts", box("elst", elst_v1))}))),
            "[18446744073709551615-18446744073709551615 18446744073709551615-18446744073709551615 ]");
}

// The bound holds for the file, not per track: a second track of half the
// bound would double the work and the lists. A small track after it still
// fits in what is left.
TEST(Mp4Subtitles, TracksShareOneBoundOfSamples) {
  TrackSpec half = text_track();
  half.sample_size = 20;
  half.sizes = {};
  // Two such tracks together pass the bound, so the second gets nothing. It must not use up the
  // rest either, or the three samples of the last track would find no room.
  half.sample_count = kMaxSubtitleSamples / 2 + 1;
  half.stts = {{half.sample_count, 1}};
  auto tracks = mp4_subtitle_lines(cat({make_trak(half), make_trak(half), make_trak(text_track())}));
  ASSERT_TRUE(tracks.has_value());
  ASSERT_EQ(tracks.value().size(), 3u);
  EXPECT_EQ(tracks.value()[0].size(), half.sample_count);
  EXPECT_TRUE(tracks.value()[1].empty());
  EXPECT_EQ(tracks.value()[2], (SubtitleLines{{1000, 2000}, {2000, 3000}}));
}

}  // namespace
}  // namespace palomerine::container
