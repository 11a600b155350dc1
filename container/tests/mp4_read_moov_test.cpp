// The video track of a moov built byte by byte: the choice of track, the
// sample description, the keyframe walk and the damage it refuses.
#include <gtest/gtest.h>

#include "container/src/mp4.h"
#include "container/tests/mp4_builder.h"

namespace palomerine::container {
namespace {

using namespace mp4_test;

// The bytes are the inside of a moov, without the moov's own header. Both stages run as they do on
// a real file, so an error from the choice of track comes back the same way as one from the sample
// tables.
base::Result<Mp4VideoTrack, ContainerError> read_moov_of(const Bytes& moov) {
  auto choice = select_video_track(moov);
  if (!choice.has_value()) return base::unexpected(choice.error());
  return read_moov(choice.value().track_id, choice.value().mdia, choice.value().edit_list);
}

// One trak stands for the whole moov body; there is no mvhd beside it.
base::Result<Mp4VideoTrack, ContainerError> read_track(const TrackSpec& spec) {
  return read_moov_of(make_trak(spec));
}

// A track that reads well gives "no error", so a case that expected a refusal fails on a plain
// string comparison and never asks a good result for its error.
std::string error_of(const TrackSpec& spec) {
  auto track = read_track(spec);
  return track.has_value() ? "no error" : container_error_fmt(track.error());
}

struct Key {
  std::uint64_t time_ms, offset, size;
  friend bool operator==(const Key&, const Key&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Key& k) {
    return os << "{" << k.time_ms << " ms, @" << k.offset << ", " << k.size << " B}";
  }
};

// ASSERT needs a function returning void, so a failed read is reported with EXPECT and returns an
// empty list.
std::vector<Key> keys_of(const TrackSpec& spec) {
  auto track = read_track(spec);
  EXPECT_TRUE(track.has_value()) << container_error_fmt(track.error());
  std::vector<Key> keys;
  if (!track.has_value()) return keys;
  for (const auto& k : track.value().keyframes) {
    // A keyframe from an MP4 is placed by its offset in the file alone.
    EXPECT_FALSE(k.relative_position.has_value());
    // A keyframe without a size shows up as the largest 64-bit number, which matches no expected
    // key.
    keys.push_back({k.time_ms, k.offset, k.size.value_or(~0ull)});
  }
  return keys;
}

TEST(Mp4ReadMoov, DescribesTheTrackLikeAMatroskaOne) {
  auto read = read_track({});
  ASSERT_TRUE(read.has_value()) << container_error_fmt(read.error());
  const Mp4VideoTrack& mp4 = read.value();
  MkvTrack expected;
  expected.codec_id = "V_MPEG4/ISO/AVC";
  expected.codec_private = {1, 0x64, 0, 0x1f};
  // The track number is the track id of the tkhd, 7 in the builder's default track.
  expected.number = 7;
  expected.kind = MkvTrackKind::Video;
  expected.video = MkvVideo{.pixel_width = 720, .pixel_height = 576, .display_width = 720, .display_height = 576};
  EXPECT_EQ(mp4.track, expected);
  // Nanoseconds per tick as Matroska counts them: 1,000,000 makes the ticks milliseconds.
  EXPECT_EQ(mp4.timestamp_scale, 1'000'000u);
  EXPECT_TRUE(mp4.from_mp4);
  // Without stss every sample is a keyframe; the chunks hold two each.
  EXPECT_EQ(keys_of({}), (std::vector<Key>{{0, 1000, 100}, {40, 1100, 100}, {80, 5000, 100}, {120, 5100, 100}}));
}

TEST(Mp4ReadMoov, SyncSamples) {
  // Eight samples, 40 ms apart, in two chunks of four at 1000 and 5000.
  const struct {
    const char* name;
    // Sample numbers count from 1, so sample n starts at (n - 1) * 40 ms: {1, 4, 7} gives 0, 120
    // and 240. An entry that does not rise above the one before it is dropped, which is why 2
    // after 5 adds nothing, and so are numbers past sample 8.
    std::vector<std::uint32_t> stss;
    std::vector<std::uint64_t> key_times;
  } kCases[] = {
      {"in order", {1, 4, 7}, {0, 120, 240}},
      // 0 names no sample; left in the list it would become the last possible
      // number and hold back every entry after it.
      {"a 0 entry", {0, 3, 8}, {80, 280}},
      {"repeated", {1, 1, 5, 5, 6}, {0, 160, 200}},
      {"out of order", {5, 2, 6}, {160, 200}},
      {"past the samples", {2, 9, 100}, {40}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TrackSpec spec{.sample_count = 8, .stsc = {{1, 4}}, .stts = {{8, 40}}, .stss = c.stss};
    std::vector<std::uint64_t> times;
    for (const auto& k : keys_of(spec)) times.push_back(k.time_ms);
    EXPECT_EQ(times, c.key_times);
  }
  // An stss that is there but empty means no keyframes at all, unlike a missing one, which makes
  // every sample a keyframe.
  TrackSpec none{.stss = std::vector<std::uint32_t>{}};
  EXPECT_EQ(error_of(none), "no index");
}

// None of these specs has an stss, so every sample is a keyframe and the keys lay the whole walk
// open: the time from stts, ctts and the edit list, the offset from the chunk's start plus the
// sizes of the samples before it in that chunk.
TEST(Mp4ReadMoov, KeyframeTimesAndPlaces) {
  const struct {
    const char* name;
    TrackSpec spec;
    // Sorted by the time shown, one key per millisecond. In "composition offsets" the four samples
    // fall at -100, 240, 80 and 120; the first is raised to 0 and the second moves to the end. In
    // "one edit past the first picture" the times 80, 120, 160 and 200 less 150 give 0, 0, 10 and
    // 50, and the second 0 is dropped.
    std::vector<Key> keys;
  } kCases[] = {
      {"per-sample sizes", {.sample_size = 0, .sizes = {10, 20, 30, 40}},
       {{0, 1000, 10}, {40, 1010, 20}, {80, 5000, 30}, {120, 5030, 40}}},
      // Presentation order differs from decode order; a negative offset stops at 0.
      {"composition offsets", {.ctts = {{{1, static_cast<std::uint32_t>(-100)}, {1, 200}, {2, 0}}}},
       {{0, 1000, 100}, {80, 5000, 100}, {120, 5100, 100}, {240, 1100, 100}}},
      // Runs of chunks: 1 sample in chunk 1, then 2 per chunk, the last cut to the count.
      {"chunk runs", {.chunk_offsets = {100, 1000, 2000}, .stsc = {{1, 1}, {2, 2}}},
       {{0, 100, 100}, {40, 1000, 100}, {80, 1100, 100}, {120, 2000, 100}}},
      {"empty chunk", {.chunk_offsets = {100, 1000, 2000}, .stsc = {{1, 0}, {2, 2}}},
       {{0, 1000, 100}, {40, 1100, 100}, {80, 2000, 100}, {120, 2100, 100}}},
      {"empty runs skipped", {.stts = {{0, 999}, {2, 40}, {0, 1}, {2, 80}}},
       {{0, 1000, 100}, {40, 1100, 100}, {80, 5000, 100}, {160, 5100, 100}}},
      {"64-bit chunk offsets", {.co64 = std::vector<std::uint64_t>{5ull << 32, 6ull << 32}},
       {{0, 5ull << 32, 100}, {40, (5ull << 32) + 100, 100}, {80, 6ull << 32, 100}, {120, (6ull << 32) + 100, 100}}},
      // 90 kHz, half a millisecond apart: the first of each millisecond stays.
      {"same millisecond", {.timescale = 90000, .stts = {{4, 45}}}, {{0, 1000, 100}, {1, 5000, 100}}},
      // B-frames delay every picture by 80 units; one edit from media time 80
      // makes the first show at 0. Other edit lists leave the times as stored.
      {"one edit", {.ctts = {{{4, 80}}}, .edts = box("edts", elst_v0({{160, 80}}))},
       {{0, 1000, 100}, {40, 1100, 100}, {80, 5000, 100}, {120, 5100, 100}}},
      {"one edit past the first picture", {.ctts = {{{4, 80}}}, .edts = box("edts", elst_v0({{160, 150}}))},
       {{0, 1000, 100}, {10, 5000, 100}, {50, 5100, 100}}},
      {"an empty edit before", {.ctts = {{{4, 80}}}, .edts = box("edts", elst_v0({{500, -1}, {160, 80}}))},
       {{80, 1000, 100}, {120, 1100, 100}, {160, 5000, 100}, {200, 5100, 100}}},
      {"an edit cut short", {.ctts = {{{4, 80}}}, .edts = box("edts", box("elst", u32s({0, 1, 160})))},
       {{80, 1000, 100}, {120, 1100, 100}, {160, 5000, 100}, {200, 5100, 100}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys_of(c.spec), c.keys);
  }
}

TEST(Mp4ReadMoov, Duration) {
  Bytes v1(20, 0);
  // Version 1 has 8-byte creation and modification times, which puts the timescale at byte 20 and
  // the duration at byte 24.
  v1[0] = 1;
  put_u32(v1, 1);         // timescale at 20
  put_u64(v1, ~0ull);     // a duration that times 1000 would wrap
  const struct {
    const char* name;
    TrackSpec spec;
    // A duration in the mdhd wins over the samples, whose four times 40 ms make 160. Five units at
    // 3 per second are 1666.67 ms, cut to 1666. The largest duration at timescale 1 does not fit
    // once in milliseconds, so it stays at the 64-bit maximum.
    std::uint64_t duration_ms;
  } kCases[] = {
      {"from mdhd", {.duration = 2000}, 2000},
      {"from the samples", {}, 160},
      {"rounded down", {.timescale = 3, .duration = 5}, 1666},
      {"saturated", {.mdhd = v1}, UINT64_MAX},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto track = read_track(c.spec);
    ASSERT_TRUE(track.has_value()) << container_error_fmt(track.error());
    EXPECT_EQ(track.value().duration_ms, c.duration_ms);
  }
}

// The body is the four-letter colour type followed by its values. For nclx these are primaries,
// transfer and matrix, two bytes each with the high byte first, then a byte whose top bit means
// full range.
Bytes colr(std::string_view type, const Bytes& values) {
  Bytes body;
  put_text(body, type);
  body.insert(body.end(), values.begin(), values.end());
  return box("colr", body);
}

TEST(Mp4ReadMoov, SampleDescriptionBoxes) {
  // The arguments follow the order of MkvVideo, not that of the colr box: matrix and range come
  // first, primaries last. A 2 stands for an unspecified colour code; the range is 0 when unknown,
  // 1 when limited and 2 when full.
  auto video = [](std::uint64_t width, std::uint64_t matrix, std::uint64_t range, std::uint64_t transfer,
                  std::uint64_t primaries) {
    // The members are set by position, so this list has to change along with the order of
    // MkvVideo's members.
    return MkvVideo{720, 576, width, 576, matrix, range, transfer, primaries, std::nullopt, std::nullopt};
  };
  // The profile is the upper seven bits of byte 2 and the compatibility id the upper four bits of
  // byte 4: 0x10 >> 1 is 8 and 0x10 >> 4 is 1. Five bytes are therefore enough, and four leave
  // both fields unset.
  MkvVideo dovi = video(720, 2, 0, 2, 2);
  dovi.dovi_profile = 8;
  dovi.dovi_compat_id = 1;
  const struct {
    const char* name;
    // pasp scales the display width and leaves the height alone: 720 * 4 / 3 is 960. A 0 in it is
    // ignored, and a missing second number counts as 1, giving 1440. An nclx cut short keeps what
    // it holds, with limited range. The "junk" header claims 3 bytes, less than a header takes, so
    // the walk stops there and the pasp behind it is not seen; the track still reads.
    std::vector<Bytes> children;
    MkvVideo expected;
  } kCases[] = {
      {"nothing", {}, video(720, 2, 0, 2, 2)},
      {"pasp 4:3", {box("pasp", u32s({4, 3}))}, video(960, 2, 0, 2, 2)},
      {"pasp with a 0", {box("pasp", u32s({0, 3}))}, video(720, 2, 0, 2, 2)},
      {"pasp short", {box("pasp", u32s({2}))}, video(1440, 2, 0, 2, 2)},
      {"later pasp wins", {box("pasp", u32s({4, 3})), box("pasp", u32s({1, 2}))}, video(360, 2, 0, 2, 2)},
      {"nclx limited", {colr("nclx", {0, 9, 0, 16, 0, 9, 0x00})}, video(720, 9, 1, 16, 9)},
      {"nclx full", {colr("nclx", {0, 1, 0, 1, 0, 1, 0x80})}, video(720, 1, 2, 1, 1)},
      {"nclx without range", {colr("nclx", {0, 9, 0, 16, 0, 9})}, video(720, 9, 1, 16, 9)},
      {"nclx of primaries only", {colr("nclx", {0, 9})}, video(720, 2, 1, 2, 9)},
      {"nclc ignored", {colr("nclc", {0, 9, 0, 16, 0, 9})}, video(720, 2, 0, 2, 2)},
      {"ICC profile ignored", {colr("prof", {1, 2, 3})}, video(720, 2, 0, 2, 2)},
      {"dvcC", {box("dvcC", {1, 0, 0x10, 0, 0x10, 0, 0, 0})}, dovi},
      {"dvvC", {box("dvvC", {1, 0, 0x10, 0, 0x10})}, dovi},
      {"dvcC too short", {box("dvcC", {1, 0, 0x10, 0})}, video(720, 2, 0, 2, 2)},
      {"damage ends the children", {header(3, "junk"), box("pasp", u32s({4, 3}))}, video(720, 2, 0, 2, 2)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto track = read_track({.entry_children = c.children});
    ASSERT_TRUE(track.has_value()) << container_error_fmt(track.error());
    EXPECT_EQ(track.value().track.video, c.expected);
  }
}

TEST(Mp4ReadMoov, CodecTable) {
  const struct {
    // The 0xff is a literal of its own because a, b and c are hex digits, which the escape would
    // otherwise swallow. It is not valid UTF-8, and the message shows U+FFFD in its place.
    std::string entry_type;
    const char* expected;
  } kCases[] = {
      {"avc1", "V_MPEG4/ISO/AVC"},  {"avc3", "V_MPEG4/ISO/AVC"},  {"hev1", "V_MPEGH/ISO/HEVC"},
      {"hvc1", "V_MPEGH/ISO/HEVC"}, {"dvh1", "V_MPEGH/ISO/HEVC"}, {"dvhe", "V_MPEGH/ISO/HEVC"},
      {"av01", "V_AV1"},            {"vp09", "V_VP9"},
      {"mp4v", "unsupported: video codec mp4v"},
      {"\xff" "abc", "unsupported: video codec \xef\xbf\xbd" "abc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.entry_type);
    auto track = read_track({.entry_type = c.entry_type});
    // Codec id and error text share one column, so supported and refused entry types can stand in
    // the same table.
    EXPECT_EQ(track.has_value() ? track.value().track.codec_id : container_error_fmt(track.error()), c.expected);
  }
  // The configuration is the body of whichever of avcC, hvcC, av1C comes last.
  auto both = read_track({.entry_children = {box("hvcC", {1, 2}), box("av1C", {0x81, 3})}});
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both.value().track.codec_private, (Bytes{0x81, 3}));
  // The entry is still the default AVC one. The configuration is empty because none of the three
  // boxes is present, not because of the codec.
  auto none = read_track({.entry_children = {box("vpcC", {1, 0, 0, 0, 9})}});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none.value().track.codec_private.empty());
}

TEST(Mp4ReadMoov, DamagedTablesAreRefused) {
  // The timescale of a version 1 mdhd fills bytes 20 to 23, so 23 bytes lose its last one. Version
  // 0 keeps it in bytes 12 to 15, which is why the short one has 15.
  Bytes v1_short(23, 0);
  v1_short[0] = 1;
  const struct {
    const char* name;
    // Each spec breaks one thing in a track of four samples: stts covers three of them, ctts two,
    // and the size list three. In "chunk end wraps" two samples of 100 bytes start at UINT64_MAX -
    // 150; the first still fits, while the end of the second passes the 64-bit range.
    TrackSpec spec;
  } kCases[] = {
      {"empty mdhd", {.mdhd = Bytes{}}},
      {"short mdhd", {.mdhd = Bytes(15, 0)}},
      {"short version 1 mdhd", {.mdhd = v1_short}},
      {"timescale 0", {.timescale = 0}},
      {"stts runs out", {.stts = {{3, 40}}}},
      {"ctts runs out", {.ctts = {{{2, 0}, {0, 5}}}}},
      {"per-sample size missing", {.sample_size = 0, .sizes = {10, 20, 30}}},
      {"empty stsc", {.stsc = {}}},
      {"chunk end wraps", {.co64 = std::vector<std::uint64_t>{UINT64_MAX - 150, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.spec), "malformed sample tables");
  }
}

// Tables from which one box is taken out or replaced.
Bytes stbl_without(const TrackSpec& spec, std::string_view type, const Bytes& replacement = {}) {
  const Bytes stbl = make_stbl(spec);
  Bytes body;
  // The first 8 bytes are the stbl's own header; the walk needs the children behind it.
  Mp4Children children(ByteView(stbl).subspan(8));
  while (auto child = children.next()) {
    // The replacement is a whole box, header included, and takes the place of the old one, so the
    // order of the tables stays the same. An empty replacement just removes the box.
    if (child->type == type) {
      body.insert(body.end(), replacement.begin(), replacement.end());
      continue;
    }
    // The walk hands out only type and body, so the header has to be built again.
    const Bytes whole = box(child->type, Bytes(child->body.begin(), child->body.end()));
    body.insert(body.end(), whole.begin(), whole.end());
  }
  return box("stbl", body);
}

Bytes mdia_with_stbl(const TrackSpec& spec, const Bytes& stbl) {
  return box("mdia", cat({make_mdhd(spec), make_hdlr("vide"), box("minf", stbl)}));
}

TEST(Mp4ReadMoov, MissingTablesAreRefused) {
  const TrackSpec spec;
  const struct {
    const char* name;
    // The short tables end before their count. "stsc count past the body" claims two entries, but
    // the second holds only its first chunk number and no samples per chunk, so it cannot be used.
    Bytes mdia;
  } kCases[] = {
      {"no minf", box("mdia", cat({make_mdhd(spec), make_hdlr("vide")}))},
      {"no stsd", mdia_with_stbl(spec, stbl_without(spec, "stsd"))},
      {"stsd without entry", mdia_with_stbl(spec, stbl_without(spec, "stsd", box("stsd", u32s({0, 1}))))},
      {"no stsz", mdia_with_stbl(spec, stbl_without(spec, "stsz"))},
      {"short stsz", mdia_with_stbl(spec, stbl_without(spec, "stsz", box("stsz", u32s({0, 100}))))},
      {"no chunk offsets", mdia_with_stbl(spec, stbl_without(spec, "stco"))},
      {"stco count past the body", mdia_with_stbl(spec, stbl_without(spec, "stco", box("stco", u32s({0, 3, 1, 2}))))},
      {"short stco", mdia_with_stbl(spec, stbl_without(spec, "stco", box("stco", u32s({0}))))},
      {"no stsc", mdia_with_stbl(spec, stbl_without(spec, "stsc"))},
      {"stsc count past the body",
       mdia_with_stbl(spec, stbl_without(spec, "stsc", box("stsc", u32s({0, 2, 1, 2, 1, 3}))))},
      {"no stts", mdia_with_stbl(spec, stbl_without(spec, "stts"))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Called directly on the body of the mdia, with a made-up track id and no edit list, so that
    // the choice of track plays no part in the outcome.
    auto track = read_moov(1, ByteView(c.mdia).subspan(8), std::nullopt);
    EXPECT_EQ(track.has_value() ? "no error" : container_error_fmt(track.error()), "malformed sample tables");
  }
  // The last stsc entry needs only the 8 bytes it is read for; a short stss
  // is an empty list, so no sample is a keyframe.
  const Bytes stsc8 = box("stsc", u32s({0, 1, 1, 2}));
  // The view points into a temporary mdia that lasts until the end of this statement, so the
  // result has to be asked here.
  EXPECT_TRUE(read_moov(1, ByteView(mdia_with_stbl(spec, stbl_without(spec, "stsc", stsc8))).subspan(8), std::nullopt).has_value());
  TrackSpec short_stss{.extra_stbl = {box("stss", u32s({0}))}};
  EXPECT_EQ(error_of(short_stss), "no index");
}

Bytes trak_with_tkhd(const Bytes& tkhd_body) {
  return box("trak", cat({box("tkhd", tkhd_body), make_mdia(TrackSpec{})}));
}

TEST(Mp4ReadMoov, TrackChoice) {
  Bytes v1_24(24, 0);
  v1_24[0] = 1;
  // Version 1 keeps the track id in bytes 20 to 23, so the last byte of 24 makes it 42. The
  // 20-byte body below ends just before the id. Version 0 has it in bytes 12 to 15.
  v1_24[23] = 42;
  Bytes v1_20(20, 0);
  v1_20[0] = 1;
  Bytes v0_16(16, 0);
  v0_16[15] = 9;
  const struct {
    const char* name;
    Bytes moov;
    // A tkhd that is missing or too short for its id gives track id 1. An mvex refuses the moov
    // even when a usable video track came before it.
    std::string expected;  // the track id, or the error
  } kCases[] = {
      {"tkhd version 1", trak_with_tkhd(v1_24), "42"},
      {"tkhd version 1, short", trak_with_tkhd(v1_20), "1"},
      {"tkhd version 0", trak_with_tkhd(v0_16), "9"},
      {"empty tkhd", trak_with_tkhd({}), "1"},
      {"no tkhd", box("trak", make_mdia(TrackSpec{})), "1"},
      {"sound, then video", cat({make_trak({.track_id = 1, .handler = "soun"}), make_trak({.track_id = 2})}), "2"},
      {"no video", cat({box("mvhd", {}), make_trak({.handler = "soun"})}), "unsupported: no video track"},
      {"trak without mdia", box("trak", make_tkhd(3)), "unsupported: no video track"},
      {"mvex after the traks", cat({make_trak({}), box("mvex", box("trex", {}))}), "unsupported: fragmented MP4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto choice = select_video_track(c.moov);
    EXPECT_EQ(choice.has_value() ? std::to_string(choice.value().track_id) : container_error_fmt(choice.error()),
              c.expected);
  }
}

// Count fields that claim billions of samples with a few bytes of tables
// behind them: the walk stops at a fixed cap, in bounded time and memory.
TEST(Mp4ReadMoov, HugeCountsStopAtTheCaps) {
  // One chunk claims all 4,294,967,295 samples, so neither stsc nor stts ends the walk early.
  const std::uint32_t all = UINT32_MAX;
  const struct {
    const char* name;
    TrackSpec spec;
    // With every sample a keyframe, the cap on keyframes is reached first. A single sync sample
    // keeps that list at one, so the walk goes on to the cap on samples. A default size of 0 asks
    // for a size per sample, and that list runs out long before either cap.
    const char* error;
  } kCases[] = {
      {"every sample a keyframe", {.sample_count = all, .chunk_offsets = {0}, .stsc = {{1, all}}, .stts = {{all, 1}}},
       "unsupported: more than 1048576 keyframes"},
      {"one sync sample", {.sample_count = all, .chunk_offsets = {0}, .stsc = {{1, all}}, .stts = {{all, 1}},
                           .stss = std::vector<std::uint32_t>{1}},
       "unsupported: more than 4194304 samples"},
      {"size 0 samples", {.sample_size = 0, .sample_count = all, .chunk_offsets = {0}, .stsc = {{1, all}},
                          .stts = {{all, 1}}},
       "malformed sample tables"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.spec), c.error);
  }
}

}  // namespace
}  // namespace palomerine::container
