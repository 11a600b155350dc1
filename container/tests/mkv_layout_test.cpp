// open_mkv on small files built here: the probe, the walk, seek entries,
// linked SeekHeads, Info and Tracks, and the caps on hostile sizes.
#include "container/src/mkv_layout.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "container/tests/ebml_builder.h"

namespace palomerine::container {
namespace {

using test::cat;
using test::el;
using test::id_bytes;
using test::uint_el;

// IDs are written with their length-marker bits kept, exactly as they stand in a file: 0x114D9B74
// is the bytes 11 4D 9B 74 that huge_seek_head spells out below.
constexpr std::uint32_t kSeekHead = 0x114D9B74, kInfo = 0x1549A966, kTracks = 0x1654AE6B, kCues = 0x1C53BB6B,
                        kCluster = 0x1F43B675, kVoid = 0xEC;

// One Seek entry: the target's ID as raw bytes, then its position. The position counts from the
// start of the Segment's body, not of the file, so 0 means the Segment's first child.
Bytes seek(std::uint32_t id, std::uint64_t position) {
  return el(0x4DBB, {el(0x53AB, id_bytes(id)), uint_el(0x53AC, position)});
}
// An Info without children still counts as present. Files with info({}) open on default values,
// while files with no Info element at all fail.
Bytes info(std::initializer_list<Bytes> children) { return el(kInfo, children); }
// The smallest Tracks used here: one video track (type 1) whose number the caller picks, so that a
// test can tell which of several Tracks elements was read.
Bytes tracks_with(std::uint64_t number) {
  return el(kTracks, {el(0xAE, {uint_el(0xD7, number), uint_el(0x83, 1), test::str_el(0x86, "V_VP9")})});
}
Bytes void_of(std::uint64_t size) { return el(kVoid, Bytes(size, 0)); }
// A Cluster of `size` body bytes, as a marker that media data starts.
Bytes cluster_of(std::uint64_t size) { return el(kCluster, Bytes(size, 0)); }

// The outcome of one open_mkv call. The request count is copied out because the Source it comes
// from is gone once open_bytes returns.
struct Opened {
  base::Result<MkvLayout, ContainerError> layout;
  std::uint32_t requests;
};
// Writes the bytes to a scratch file and opens that, so requests counts reads of a local source.
// The scratch file has to outlive the open_mkv call.
Opened open_bytes(const Bytes& file) {
  test::ScratchFile scratch(file);
  Source source = test::local_source(scratch.path());
  auto layout = open_mkv(source);
  return {std::move(layout), source.requests_made};
}

// A file that opens against expectation gives "(opened)", which then shows up in the failed
// comparison instead of error() being called on a result that holds a value.
std::string error_of(const Bytes& file) {
  auto opened = open_bytes(file);
  return opened.layout.has_value() ? "(opened)" : container_error_fmt(opened.layout.error());
}

// Tests compare the whole list, so a surplus or missing track fails as well as a wrong number.
std::vector<std::uint64_t> track_numbers(const MkvLayout& layout) {
  std::vector<std::uint64_t> numbers;
  for (const auto& t : layout.tracks) numbers.push_back(t.number);
  return numbers;
}

// A SeekHead that names itself `times` times, at the start of the Segment.
Bytes self_linking_file(std::size_t times) {
  Bytes entries;
  // Position 0 is the SeekHead itself, because mkv_file puts it first in the Segment. Every copy
  // of this entry is therefore one more link back to the same element.
  const Bytes self = seek(kSeekHead, 0);
  for (std::size_t i = 0; i < times; ++i) entries.insert(entries.end(), self.begin(), self.end());
  return test::mkv_file({el(kSeekHead, entries), info({}), tracks_with(1)});
}

TEST(MkvLayout, Failures) {
  // The leading 0x01 announces an eight-byte size. The last byte is FE because a size of all ones
  // would mean "unknown", and this must be a definite claim. No body follows, so the error has to
  // come from the size alone.
  Bytes huge_tracks = {0x16, 0x54, 0xAE, 0x6B, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};  // 2^56 - 2 bytes
  Bytes huge_seek_head = {0x11, 0x4D, 0x9B, 0x74, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  // The cases go from the outside in: EBML header, Segment, Info and Tracks, then oversized
  // elements and links. Info is checked before Tracks, so a file lacking both reports the segment
  // info.
  const struct {
    const char* name;
    Bytes file;
    const char* error;
  } kCases[] = {
      {"zero-length file", {}, "malformed EBML header"},
      {"MP4", {0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}, "malformed EBML header"},
      {"EBML header cut short", {0x1A, 0x45, 0xDF}, "malformed EBML header"},
      {"EBML header size runs past the file", {0x1A, 0x45, 0xDF, 0xA3, 0x40}, "malformed EBML header"},
      {"another first element", {0x42, 0x86, 0x81, 0x01}, "unsupported: not Matroska"},  // EBMLVersion = 1
      {"EBML header of unknown size", cat({{0x1A, 0x45, 0xDF, 0xA3, 0xFF}, test::mkv_file({})}), "malformed segment"},
      {"nothing after the EBML header", test::ebml_header(), "malformed segment"},
      {"another element after the EBML header", cat({test::ebml_header(), info({})}), "malformed segment"},
      {"Segment header cut short", cat({test::ebml_header(), {0x18, 0x53, 0x80}}), "malformed segment"},
      {"neither Info nor Tracks", test::mkv_file({}), "malformed segment info"},
      {"no Info", test::mkv_file({tracks_with(1)}), "malformed segment info"},
      {"no Tracks", test::mkv_file({info({})}), "malformed tracks"},
      {"Info only behind a Cluster", test::mkv_file({tracks_with(1), cluster_of(10), info({})}),
       "malformed segment info"},
      {"Tracks of 2^56 bytes", test::mkv_file({info({}), huge_tracks}), "unsupported: element larger than 16 MiB"},
      {"SeekHead of 2^56 bytes", test::mkv_file({huge_seek_head}), "unsupported: element larger than 4 MiB"},
      {"SeekHead linking itself 20,000 times", self_linking_file(20'000), "malformed seek head"},
      {"nine links to SeekHeads", self_linking_file(kMaxSeekHeadLinks + 1), "malformed seek head"},
      {"Tracks listed at the end of the file", test::mkv_file({el(kSeekHead, {seek(kTracks, 1000)}), info({})}),
       "malformed element header"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The full text is compared, so the right failure with the wrong element name or limit does
    // not pass.
    EXPECT_EQ(error_of(c.file), c.error);
  }
}

TEST(MkvLayout, OpensATypicalFileWithOneRead) {
  // The SeekHead comes first in the body, so its own length shifts every position it has to hold.
  // It is built once with placeholder positions to learn that length, then again with the real
  // ones.
  const Bytes seek_head_probe = el(kSeekHead, {seek(kInfo, 0), seek(kTracks, 0), seek(kCues, 0)});
  const Bytes void_el = void_of(100);
  const Bytes info_el = info({uint_el(0x2AD7B1, 1'000'000), test::double_el(0x4489, 5000.0)});
  const Bytes tracks_el = cat({tracks_with(1)});
  // Positions inside the Segment's body, now that the sizes are known.
  const std::uint64_t info_at = seek_head_probe.size() + void_el.size();
  const std::uint64_t tracks_at = info_at + info_el.size();
  // This position lies inside the Cluster, whose 28 body bytes and header of at least 5 make 33 or
  // more. No Cues element stands there, and the file must open all the same.
  const std::uint64_t cues_at = tracks_at + tracks_el.size() + 30;
  const Bytes seek_head = el(kSeekHead, {seek(kInfo, info_at), seek(kTracks, tracks_at), seek(kCues, cues_at)});
  // If a real position took more bytes than its placeholder, everything behind the SeekHead would
  // move and the computed positions would be wrong. The later tests guard their SeekHeads in the
  // same way.
  ASSERT_EQ(seek_head.size(), seek_head_probe.size());
  const Bytes segment_body = cat({seek_head, void_el, info_el, tracks_el, cluster_of(28)});
  const Bytes file = cat({test::ebml_header(), el(0x18538067, segment_body)});

  auto opened = open_bytes(file);
  ASSERT_TRUE(opened.layout.has_value()) << container_error_fmt(opened.layout.error());
  const MkvLayout& layout = opened.layout.value();
  // Seek entries in the file are relative to the Segment's body, but the layout reports them as
  // file offsets. Each expected position therefore has base added.
  const std::uint64_t base = test::segment_data_offset_for(segment_body.size());
  EXPECT_EQ(layout.segment_data_offset, base);
  ASSERT_EQ(layout.seeks.size(), 3u);
  EXPECT_EQ(layout.seeks[0].id, kInfo);
  EXPECT_EQ(layout.seeks[0].position, base + info_at);
  EXPECT_EQ(layout.seeks[2].id, kCues);
  EXPECT_EQ(layout.seeks[2].position, base + cues_at);
  EXPECT_EQ(layout.timestamp_scale, 1'000'000u);
  // 5000.0 ticks of 1,000,000 ns each are 5000 ms.
  EXPECT_EQ(layout.duration_ms, 5000u);
  EXPECT_EQ(track_numbers(layout), std::vector<std::uint64_t>{1});
  // The whole file fits in the probe, so following the seek entries must not cause another read.
  EXPECT_EQ(opened.requests, 1u);
}

TEST(MkvLayout, ASegmentOfUnknownSizeOpens) {
  const Bytes body = cat({info({}), tracks_with(3)});
  // Eight size bytes with every value bit set mean "size unknown", so the Segment has no stated
  // end and its children are read until the data runs out.
  const Bytes unknown_size_segment = {0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes file = cat({test::ebml_header(), unknown_size_segment, body});
  auto opened = open_bytes(file);
  ASSERT_TRUE(opened.layout.has_value()) << container_error_fmt(opened.layout.error());
  // The body starts after the Segment's 4 ID bytes and 8 size bytes, hence 12.
  EXPECT_EQ(opened.layout.value().segment_data_offset, test::ebml_header().size() + 12);
  EXPECT_EQ(track_numbers(opened.layout.value()), std::vector<std::uint64_t>{3});
}

TEST(MkvLayout, TheWalkEndsAtAClusterAndAtBigElementsAndSeeksFillIn) {
  // Tracks come after a Cluster: only the seek entry finds them.
  {
    const Bytes head = el(kSeekHead, {seek(kTracks, 0)});
    const Bytes before = cat({info({}), cluster_of(50), tracks_with(9)});  // a Tracks the walk never reaches
    // The sum steps over the decoy Tracks numbered 9 and points at the one numbered 2. Getting 2
    // below shows that the seek entry was used and the walk did not pass the Cluster.
    const std::uint64_t tracks_at = head.size() + info({}).size() + cluster_of(50).size() + tracks_with(9).size();
    const Bytes body = cat({el(kSeekHead, {seek(kTracks, tracks_at)}), before, tracks_with(2)});
    ASSERT_EQ(el(kSeekHead, {seek(kTracks, tracks_at)}).size(), head.size());
    auto opened = open_bytes(cat({test::ebml_header(), el(0x18538067, body)}));
    ASSERT_TRUE(opened.layout.has_value()) << container_error_fmt(opened.layout.error());
    EXPECT_EQ(track_numbers(opened.layout.value()), std::vector<std::uint64_t>{2});
  }
  // An attachment bigger than the probe ends the walk; Info and Tracks behind
  // it come from the seek entries, each with its own reads.
  {
    // 300,000 bytes exceed the 262,144 of the probe, so nothing behind this element is in memory
    // after the first read.
    const Bytes big = el(0x1941A469, Bytes(300'000, 7));  // Attachments
    // The placeholders are 300,000 rather than 0 because the real positions are just above that
    // and must encode to the same length.
    const Bytes head = el(kSeekHead, {seek(kInfo, 300'000), seek(kTracks, 300'000)});
    const std::uint64_t info_at = head.size() + big.size();
    const std::uint64_t tracks_at = info_at + info({}).size();
    const Bytes real_head = el(kSeekHead, {seek(kInfo, info_at), seek(kTracks, tracks_at)});
    ASSERT_EQ(real_head.size(), head.size());
    auto opened = open_bytes(test::mkv_file({real_head, big, info({}), tracks_with(4)}));
    ASSERT_TRUE(opened.layout.has_value()) << container_error_fmt(opened.layout.error());
    EXPECT_EQ(track_numbers(opened.layout.value()), std::vector<std::uint64_t>{4});
    EXPECT_EQ(opened.requests, 2u);  // the probe, then one read serves Info and Tracks
    // The same file without its SeekHead fails, which proves that Info and Tracks were found
    // through the seek entries alone.
    EXPECT_EQ(error_of(test::mkv_file({big, info({}), tracks_with(4)})), "malformed segment info");
  }
  // Void elements and small unknown ones before Tracks are stepped over.
  {
    const Bytes tags = el(0x1254C367, Bytes(5, 1));
    // The Void with an empty body checks that the walk moves on by the header's length even when
    // the body adds nothing.
    auto opened = open_bytes(test::mkv_file({void_of(10), tags, info({}), void_of(0), tracks_with(5)}));
    ASSERT_TRUE(opened.layout.has_value());
    EXPECT_EQ(track_numbers(opened.layout.value()), std::vector<std::uint64_t>{5});
  }
}

TEST(MkvLayout, TracksRunningPastTheProbeCostTwoReads) {
  // 200,000 bytes put the start of Tracks inside the 262,144-byte probe, while its 100,000-byte
  // CodecPrivate pushes its end past 300,000.
  const Bytes filler = void_of(200'000);
  const Bytes tracks = el(kTracks, cat({el(0xAE, {uint_el(0xD7, 6), uint_el(0x83, 2), test::str_el(0x86, "A_AAC"),
                                                  el(0x63A2, Bytes(100'000, 3))})}));
  auto opened = open_bytes(test::mkv_file({info({}), filler, tracks}));
  ASSERT_TRUE(opened.layout.has_value()) << container_error_fmt(opened.layout.error());
  ASSERT_EQ(opened.layout.value().tracks.size(), 1u);
  // The length shows that the body is complete and not cut at the end of the probe or of the 64
  // KiB read, which is shorter than this one field.
  EXPECT_EQ(opened.layout.value().tracks[0].codec_private.size(), 100'000u);
  EXPECT_EQ(opened.requests, 3u);  // the probe, 64 KiB at the Tracks, the rest
}

TEST(MkvLayout, LinkedSeekHeadsAreFollowedOneLevel) {
  // [SeekHead 1: Info, SeekHead 2] [Info] [Tracks] [Void 300 KB] [SeekHead 2: Tracks, SeekHead 3] [SeekHead 3: Cues]
  const Bytes info_el = info({});
  const Bytes tracks_el = tracks_with(1);
  const Bytes filler = void_of(300'000);
  // Each placeholder has the magnitude of its real position: Info is near the start, and the
  // second SeekHead lies behind 300,000 bytes of Void.
  const Bytes head1_probe = el(kSeekHead, {seek(kInfo, 0), seek(kSeekHead, 300'000)});
  const std::uint64_t info_at = head1_probe.size();
  const std::uint64_t tracks_at = info_at + info_el.size();
  const std::uint64_t head2_at = tracks_at + tracks_el.size() + filler.size();
  const Bytes head2_probe = el(kSeekHead, {seek(kTracks, 0), seek(kSeekHead, 300'000)});
  const std::uint64_t head3_at = head2_at + head2_probe.size();
  const Bytes head1 = el(kSeekHead, {seek(kInfo, info_at), seek(kSeekHead, head2_at)});
  const Bytes head2 = el(kSeekHead, {seek(kTracks, tracks_at), seek(kSeekHead, head3_at)});
  // Its only entry would appear as a fifth seek if links were followed one level further.
  const Bytes head3 = el(kSeekHead, {seek(kCues, 5)});
  ASSERT_EQ(head1.size(), head1_probe.size());
  ASSERT_EQ(head2.size(), head2_probe.size());
  const Bytes body = cat({head1, info_el, tracks_el, filler, head2, head3});

  auto opened = open_bytes(cat({test::ebml_header(), el(0x18538067, body)}));
  ASSERT_TRUE(opened.layout.has_value()) << container_error_fmt(opened.layout.error());
  const std::uint64_t base = test::segment_data_offset_for(body.size());
  std::vector<std::pair<std::uint32_t, std::uint64_t>> seeks;
  for (const auto& s : opened.layout.value().seeks) seeks.emplace_back(s.id, s.position);
  // The first SeekHead's entries, then the second's; the third is not read.
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> expected = {
      {kInfo, base + info_at}, {kSeekHead, base + head2_at}, {kTracks, base + tracks_at}, {kSeekHead, base + head3_at}};
  EXPECT_EQ(seeks, expected);
  // The probe holds the first SeekHead, Info and Tracks; the second read fetches the linked
  // SeekHead behind the Void.
  EXPECT_EQ(opened.requests, 2u);
}

TEST(MkvLayout, ASeekHeadThatListsItselfOnceAddsItsEntriesAgain) {
  auto opened = open_bytes(self_linking_file(1));
  ASSERT_TRUE(opened.layout.has_value()) << container_error_fmt(opened.layout.error());
  // The single entry is listed once by the walk and once through its own link. The link found the
  // second time is not followed, so the count stops at 2.
  EXPECT_EQ(opened.layout.value().seeks.size(), 2u);
}

TEST(MkvLayout, SeekEntriesBeyondTheCapAreDropped) {
  Bytes entries;
  const Bytes one = seek(kCues, 1);
  // The input exceeds the cap by 100 entries, so a result of exactly kMaxSeekEntries can only come
  // from the cap. The surplus is dropped without an error, unlike too many SeekHead links.
  for (std::size_t i = 0; i < kMaxSeekEntries + 100; ++i) entries.insert(entries.end(), one.begin(), one.end());
  std::vector<SeekEntry> seeks;
  read_seek_head(seeks, el(kSeekHead, entries), 0);  // read as a body: one element holding them all
  read_seek_head(seeks, entries, 0);
  EXPECT_EQ(seeks.size(), kMaxSeekEntries);
  // Seeks lacking an ID or a position are skipped; positions wrap.
  seeks.clear();
  // The last argument is the base added to each position. UINT64_MAX + 10 wraps around to 9.
  read_seek_head(seeks,
                 cat({el(0x4DBB, {el(0x53AB, id_bytes(kInfo))}), el(0x4DBB, {uint_el(0x53AC, 4)}), seek(kTracks, 10)}),
                 UINT64_MAX);
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_EQ(seeks[0].position, 9u);
}

TEST(MkvLayout, TimestampScaleAndDuration) {
  // Builds a four-byte Duration, most significant byte first; double_el covers the
  // double-precision form.
  const auto float_el = [](float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return el(0x4489, Bytes{static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
  };
  // Duration in ms is ticks times scale divided by 1,000,000, with the fraction dropped: 5000.0 at
  // scale 100,000 gives 500, and 1234.9 at the default scale gives 1234. Negative, NaN and
  // two-byte values give 0, and values too large stop at UINT64_MAX. A missing scale means
  // 1,000,000, but a present, empty one reads as 0 and makes the duration 0 too.
  const struct {
    const char* name;
    Bytes info;
    std::uint64_t scale, duration_ms;
  } kCases[] = {
      {"no scale, 5000.0", info({test::double_el(0x4489, 5000.0)}), 1'000'000, 5000},
      {"scale 100,000", info({uint_el(0x2AD7B1, 100'000), test::double_el(0x4489, 5000.0)}), 100'000, 500},
      {"single-precision", info({float_el(1234.9f)}), 1'000'000, 1234},
      {"two-byte Duration", info({el(0x4489, Bytes{0x40, 0x00})}), 1'000'000, 0},
      {"no Duration", info({uint_el(0x2AD7B1, 1000)}), 1000, 0},
      {"empty scale", info({el(0x2AD7B1, Bytes{}), test::double_el(0x4489, 5000.0)}), 0, 0},
      {"negative", info({test::double_el(0x4489, -5.0)}), 1'000'000, 0},
      {"NaN", info({test::double_el(0x4489, std::nan(""))}), 1'000'000, 0},
      {"beyond 64 bits", info({test::double_el(0x4489, 1e30)}), 1'000'000, UINT64_MAX},
      {"infinite", info({test::double_el(0x4489, INFINITY)}), 1'000'000, UINT64_MAX},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A Tracks is added because open_mkv fails without one, whatever Info holds.
    auto opened = open_bytes(test::mkv_file({c.info, tracks_with(1)}));
    ASSERT_TRUE(opened.layout.has_value());
    EXPECT_EQ(opened.layout.value().timestamp_scale, c.scale);
    EXPECT_EQ(opened.layout.value().duration_ms, c.duration_ms);
  }
  // Of two Info elements in the probe the later one counts.
  auto twice = open_bytes(test::mkv_file({info({uint_el(0x2AD7B1, 1)}), tracks_with(1), info({uint_el(0x2AD7B1, 2)})}));
  ASSERT_TRUE(twice.layout.has_value());
  // The second Info stands behind Tracks, so the walk has to go on after it has already found both
  // elements.
  EXPECT_EQ(twice.layout.value().timestamp_scale, 2u);
}

}  // namespace
}  // namespace palomerine::container
