// TrackEntry elements into MkvTrack records.
#include "container/src/mkv_tracks.h"

#include <gtest/gtest.h>

#include "container/tests/ebml_builder.h"

namespace palomerine::container {
namespace {

using test::cat;
using test::el;
using test::str_el;
using test::uint_el;

// TrackNumber, TrackType and CodecID: what every kept entry has.
Bytes basics(std::uint64_t number, std::uint64_t type, std::string_view codec) {
  return cat({uint_el(0xD7, number), uint_el(0x83, type), str_el(0x86, codec)});
}
// Wraps the children in a TrackEntry. Tests pass basics() first and add the elements under test
// beside it.
Bytes entry(std::initializer_list<Bytes> children) { return el(0xAE, children); }

// Reduces the tracks to their numbers, so that one comparison checks both which entries were kept
// and their order.
std::vector<std::uint64_t> numbers_of(const std::vector<MkvTrack>& tracks) {
  std::vector<std::uint64_t> numbers;
  for (const auto& t : tracks) numbers.push_back(t.number);
  return numbers;
}

TEST(MkvTracks, ReadsEntriesInFileOrderAndSkipsIncompleteOnes) {
  // How much is lost depends on where the damage sits. A 0x00 byte cannot start an element ID, so
  // between entries there is no size to skip by and track 2 is lost too. Inside an entry the outer
  // size is still known: entry 1 is dropped because its type and codec come after the damage, and
  // reading goes on at entry 2. In the row that runs past the body, 0x90 claims 16 bytes where one
  // is left.
  const struct {
    const char* name;
    Bytes body;
    std::vector<std::uint64_t> numbers;
  } kCases[] = {
      {"six tracks",
       cat({entry({basics(1, 1, "V_VP9")}), entry({basics(2, 2, "A_OPUS")}), entry({basics(3, 2, "A_AAC")}),
            entry({basics(4, 17, "S_TEXT/UTF8")}), entry({basics(5, 17, "S_TEXT/ASS")}),
            entry({basics(6, 18, "B_VOBBTN")})}),
       {1, 2, 3, 4, 5, 6}},
      {"entries without codec, number or type",
       cat({entry({uint_el(0xD7, 1), uint_el(0x83, 1)}), entry({uint_el(0x83, 2), str_el(0x86, "A_AAC")}),
            entry({uint_el(0xD7, 3), str_el(0x86, "A_AAC")}), entry({basics(4, 2, "A_AAC")})}),
       {4}},
      {"another element between entries is skipped",
       cat({entry({basics(1, 1, "V_VP9")}), el(0xEC, Bytes(20, 0)), entry({basics(2, 2, "A_OPUS")})}), {1, 2}},
      {"damage between entries ends the list",
       cat({entry({basics(1, 1, "V_VP9")}), Bytes{0x00, 0x81, 0x00}, entry({basics(2, 2, "A_OPUS")})}), {1}},
      {"entry running past the body ends the list", cat({entry({basics(1, 1, "V_VP9")}), Bytes{0xAE, 0x90, 0xD7}}),
       {1}},
      {"damage inside an entry hides what follows it",
       cat({entry({uint_el(0xD7, 1), Bytes{0x00}, uint_el(0x83, 1), str_el(0x86, "V_VP9")}),
            entry({basics(2, 2, "A")})}),
       {2}},
      {"empty body", {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(numbers_of(read_mkv_tracks(c.body)), c.numbers);
  }
}

TEST(MkvTracks, CursorMovesPastWhatItConsumed) {
  const Bytes first = entry({basics(1, 1, "V_VP9")});
  // The Void element between the entries shows which of the two calls steps over it.
  const Bytes body = cat({first, el(0xEC, Bytes(3, 0)), entry({basics(2, 2, "A_OPUS")})});
  TracksCursor cursor{body};
  ASSERT_TRUE(read_track_entry(cursor).has_value());
  // The cursor stops right after the entry it returned and leaves the Void for the next call.
  EXPECT_EQ(cursor.offset, first.size());
  // This call passes the Void and then returns the second entry, so a call may consume more than
  // one element.
  ASSERT_EQ(read_track_entry(cursor)->number, 2u);
  EXPECT_EQ(cursor.offset, body.size());
  // At the end of the body the result is empty, which is how a caller's loop knows to stop.
  EXPECT_FALSE(read_track_entry(cursor).has_value());
}

TEST(MkvTracks, KindsFromTrackType) {
  const struct {
    // A whole element rather than a number, so that rows can give unusual payload lengths. In the
    // last row 0x89 is a size of 9: dropping the leading 0xFF leaves eight bytes that read as 17,
    // a subtitle track.
    Bytes type;
    MkvTrackKind kind;
  } kCases[] = {
      {uint_el(0x83, 1), MkvTrackKind::Video},   {uint_el(0x83, 2), MkvTrackKind::Audio},
      {uint_el(0x83, 17), MkvTrackKind::Subtitle}, {uint_el(0x83, 16), MkvTrackKind::Other},  // logo
      {uint_el(0x83, 3), MkvTrackKind::Other},   {uint_el(0x83, 0), MkvTrackKind::Other},
      {Bytes{0x83, 0x80}, MkvTrackKind::Other},  // empty
      {Bytes{0x83, 0x89, 0xFF, 0, 0, 0, 0, 0, 0, 0, 17}, MkvTrackKind::Subtitle},  // last 8 bytes count
  };
  for (const auto& c : kCases) {
    const auto tracks = read_mkv_tracks(entry({uint_el(0xD7, 1), c.type, str_el(0x86, "X")}));
    // An unknown or empty type still keeps the track, as Other. Only an entry with no TrackType
    // element at all is dropped.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].kind, c.kind);
  }
}

TEST(MkvTracks, TextsLanguagesAndFlags) {
  // A missing element, an empty one and one with a value can each read differently, so the three
  // entries mix these forms for the texts and flags.
  const auto tracks = read_mkv_tracks(cat({
      entry({basics(1, 2, "A_AAC"), str_el(0x22B59C, "eng"), str_el(0x22B59D, "en-US"),
             el(0x536E, Bytes{'M', 'a', 'i', 'n', 0, 0}), Bytes{0x88, 0x80}, uint_el(0x55AA, 1)}),
      entry({basics(2, 2, "A_AAC"), str_el(0x22B59C, "ger"), el(0x536E, Bytes{'a', 0xFF, 'b'}), uint_el(0xB9, 0),
             uint_el(0x55AB, 1), uint_el(0x55AF, 7)}),
      entry({basics(3, 17, std::string_view("S_TEXT/UTF8\0", 12)), el(0x536E, Bytes{})}),
  }));
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].language, "en-US");  // the BCP 47 form wins
  EXPECT_EQ(tracks[0].name, "Main");       // trailing NULs dropped
  EXPECT_FALSE(tracks[0].flag_default);    // empty reads as false, not as the default
  EXPECT_TRUE(tracks[0].flag_forced);
  // No FlagEnabled element is present, so its default of true applies.
  EXPECT_TRUE(tracks[0].flag_enabled);
  EXPECT_FALSE(tracks[0].flag_hearing_impaired);
  EXPECT_FALSE(tracks[0].flag_commentary);

  // Without the BCP 47 element the older language code is passed on as it stands.
  EXPECT_EQ(tracks[1].language, "ger");
  EXPECT_EQ(tracks[1].name, "a\xEF\xBF\xBD" "b");  // U+FFFD for the invalid byte
  EXPECT_FALSE(tracks[1].flag_enabled);
  // FlagDefault is missing here and reads as true, unlike the empty element in the first track.
  EXPECT_TRUE(tracks[1].flag_default);
  EXPECT_TRUE(tracks[1].flag_hearing_impaired);
  // The stored value is 7: a flag is true for values other than 1 too.
  EXPECT_TRUE(tracks[1].flag_commentary);

  EXPECT_EQ(tracks[2].language, std::nullopt);  // no "eng" put in
  EXPECT_EQ(tracks[2].name, "");
  // The source view is given its length, 12, so that it takes in the NUL after the 11 characters.
  // That NUL must be gone from the codec ID, or comparisons with known IDs would fail.
  EXPECT_EQ(tracks[2].codec_id, "S_TEXT/UTF8");
  EXPECT_TRUE(tracks[2].codec_private.empty());
  // The video record exists only when the entry has a Video element.
  EXPECT_FALSE(tracks[2].video.has_value());
}

// A video track whose blocks lost the start code 00 00 01 to header stripping.
const Bytes kHeaderStrippedTrack = {
    0xAE, 0xA2,                                      // ID = 0xAE (TrackEntry), Size = 34.
    0xD7, 0x81, 0x01,                                //   TrackNumber = 1.
    0x83, 0x81, 0x01,                                //   TrackType = 1 (video).
    0x86, 0x87, 'V', '_', 'M', 'P', 'E', 'G', '2',   //   CodecID = "V_MPEG2".
    0x6D, 0x80, 0x90,                                //   ID = 0x6D80 (ContentEncodings), Size = 16.
    0x62, 0x40, 0x8D,                                //     ID = 0x6240 (ContentEncoding), Size = 13.
    0x50, 0x34, 0x8A,                                //       ID = 0x5034 (ContentCompression), Size = 10.
    0x42, 0x54, 0x81, 0x03,                          //         ContentCompAlgo = 3 (header stripping).
    0x42, 0x55, 0x83, 0x00, 0x00, 0x01,              //         ContentCompSettings = 00 00 01.
};

// One ContentEncoding around one ContentCompression. The caller chooses the compression's
// children, so the algorithm or the settings can be left out.
Bytes encoding(std::initializer_list<Bytes> compression) { return el(0x6240, {el(0x5034, compression)}); }

TEST(MkvTracks, HeaderStripping) {
  // This input is spelled out byte by byte, so the check does not rest on the builder helpers used
  // by the table below.
  const auto stripped = read_mkv_tracks(kHeaderStrippedTrack);
  ASSERT_EQ(stripped.size(), 1u);
  EXPECT_EQ(stripped[0].header_strip, (Bytes{0x00, 0x00, 0x01}));

  const Bytes algo3 = uint_el(0x4254, 3);
  // Only algorithm 3 sets the strip bytes, and a later one replaces them: {1} then {2, 3} gives
  // {2, 3}, not {1, 2, 3}. A missing or empty algorithm does not count as 3, so its settings are
  // ignored. Since zlib settings are no header bytes, prepending them to blocks would corrupt the
  // frames.
  const struct {
    const char* name;
    Bytes encodings;
    Bytes strip;
  } kCases[] = {
      {"zlib", el(0x6D80, {encoding({uint_el(0x4254, 0), el(0x4255, Bytes{1, 2})})}), {}},
      {"two header-stripping encodings: the second",
       el(0x6D80, {encoding({algo3, el(0x4255, Bytes{1})}), encoding({algo3, el(0x4255, Bytes{2, 3})})}), {2, 3}},
      {"a later zlib encoding changes nothing",
       el(0x6D80, {encoding({algo3, el(0x4255, Bytes{1})}), encoding({uint_el(0x4254, 0)})}), {1}},
      {"no settings", el(0x6D80, {encoding({algo3})}), {}},
      {"no algorithm", el(0x6D80, {encoding({el(0x4255, Bytes{1})})}), {}},
      {"empty algorithm", el(0x6D80, {encoding({Bytes{0x42, 0x54, 0x80}, el(0x4255, Bytes{1})})}), {}},
      {"damage inside one encoding skips only it",
       el(0x6D80, {encoding({algo3, el(0x4255, Bytes{1})}), el(0x6240, {Bytes{0x00}, el(0x5034, {algo3})})}), {1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto tracks = read_mkv_tracks(entry({basics(1, 1, "V_MPEG2"), c.encodings}));
    // Damage within the encodings costs at most the encoding it is in, never the track.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].header_strip, c.strip);
  }
}

TEST(MkvTracks, PictureSizeAndColour) {
  const auto tracks = read_mkv_tracks(cat({
      entry({basics(1, 1, "V_VP9"), el(0xE0, {uint_el(0xB0, 1920), uint_el(0xBA, 1080)})}),
      entry({basics(2, 1, "V_VP9"),
             el(0xE0, {uint_el(0xB0, 1440), uint_el(0xBA, 1080), uint_el(0x54B0, 1920), Bytes{0x54, 0xBA, 0x80},
                       el(0x55B0, {uint_el(0x55B1, 9), uint_el(0x55B9, 1), uint_el(0x55BA, 16),
                                   uint_el(0x55BB, 9)})})}),
      entry({basics(3, 1, "V_VP9"), el(0xE0, {el(0x55B0, {Bytes{0x55, 0xB1, 0x80}})})}),
  }));
  ASSERT_EQ(tracks.size(), 3u);
  ASSERT_TRUE(tracks[0].video.has_value());
  const MkvVideo& plain = *tracks[0].video;
  // With no display size given, the pixel size is used: 1920 by 1080.
  EXPECT_EQ(plain.display_width, 1920u);
  EXPECT_EQ(plain.display_height, 1080u);
  // The values are in the order matrix, range, transfer, primaries. Without a Colour element they
  // take their defaults, where 2 means unspecified, as 0 does for the range.
  EXPECT_EQ(std::vector<std::uint64_t>({plain.matrix_coefficients, plain.range, plain.transfer_characteristics,
                                        plain.primaries}),
            std::vector<std::uint64_t>({2, 0, 2, 2}));
  EXPECT_FALSE(plain.dovi_profile.has_value());

  const MkvVideo& hdr = *tracks[1].video;
  EXPECT_EQ(hdr.pixel_width, 1440u);
  // The display width is kept apart from the 1440 stored pixels, as a picture with non-square
  // pixels needs.
  EXPECT_EQ(hdr.display_width, 1920u);
  // The fallback to the pixel height, 1080, is for a missing element only. One that is present but
  // empty reads as 0.
  EXPECT_EQ(hdr.display_height, 0u);  // empty
  EXPECT_EQ(std::vector<std::uint64_t>(
                {hdr.matrix_coefficients, hdr.range, hdr.transfer_characteristics, hdr.primaries}),
            std::vector<std::uint64_t>({9, 1, 16, 9}));

  const MkvVideo& empty_colour = *tracks[2].video;
  EXPECT_EQ(empty_colour.matrix_coefficients, 0u);  // empty, not the default
  // The Colour element is there but holds no primaries, so this field keeps its default while the
  // empty matrix beside it reads as 0.
  EXPECT_EQ(empty_colour.primaries, 2u);
}

// A Dolby Vision profile 8.1 video track: its configuration record sits in a
// BlockAdditionMapping of type "dvcC".
const Bytes kDolbyVisionTrack = {
    0xAE, 0xBC,                                            // ID = 0xAE (TrackEntry), Size = 60.
    0xD7, 0x81, 0x01,                                      //   TrackNumber = 1.
    0x83, 0x81, 0x01,                                      //   TrackType = 1 (video).
    0x86, 0x85, 'V', '_', 'A', 'V', '1',                   //   CodecID = "V_AV1".
    0xE0, 0x88,                                            //   ID = 0xE0 (Video), Size = 8.
    0xB0, 0x82, 0x07, 0x80,                                //     PixelWidth = 1920.
    0xBA, 0x82, 0x04, 0x38,                                //     PixelHeight = 1080.
    0x41, 0xE4, 0xA2,                                      //   ID = 0x41E4 (BlockAdditionMapping), Size = 34.
    0x41, 0xE7, 0x84, 'd', 'v', 'c', 'C',                  //     BlockAddIDType = "dvcC".
    0x41, 0xED, 0x98,                                      //     ID = 0x41ED (BlockAddIDExtraData), Size = 24.
    0x01, 0x00,                                            //       dv_version_major 1, dv_version_minor 0.
    0x10,                                                  //       dv_profile 8 (7 bits), dv_level's top bit 0.
    0x35,                                                  //       dv_level 6, rpu 1, el 0, bl 1.
    0x10,                                                  //       dv_bl_signal_compatibility_id 1, then 0s.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //       reserved.
};

// Pairs a four-character type with a configuration record. The type decides whether the record is
// read as Dolby Vision at all.
Bytes mapping(std::string_view type, Bytes record) {
  return el(0x41E4, {str_el(0x41E7, type), el(0x41ED, std::move(record))});
}

TEST(MkvTracks, DolbyVisionConfiguration) {
  const auto tracks = read_mkv_tracks(kDolbyVisionTrack);
  ASSERT_EQ(tracks.size(), 1u);
  ASSERT_TRUE(tracks[0].video.has_value());
  EXPECT_EQ(tracks[0].video->pixel_width, 1920u);
  // The profile is the top seven bits of the third byte: 0x10 >> 1 = 8. The compatibility ID is
  // the high half of the fifth byte: 0x10 >> 4 = 1.
  EXPECT_EQ(tracks[0].video->dovi_profile, 8);
  EXPECT_EQ(tracks[0].video->dovi_compat_id, 1);

  const Bytes video = el(0xE0, {uint_el(0xB0, 16)});
  // Five bytes are the shortest record these cases accept, as the compatibility ID sits in the
  // fifth. The shift by one leaves room for the level's top bit: 5 << 1 is 10.
  const Bytes profile5 = {1, 0, 5 << 1, 0, 0};
  const Bytes profile8 = {1, 0, 8 << 1, 0, 4 << 4};
  const struct {
    const char* name;
    Bytes entry;
    // Both are empty when no record applies. Profile 5 expects a compatibility ID of 0, which is a
    // value read from the record and differs from empty.
    std::optional<std::uint8_t> profile, compat;
  } kCases[] = {
      {"dvvC", entry({basics(1, 1, "V"), video, mapping("dvvC", profile8)}), 8, 4},
      {"4 bytes of record", entry({basics(1, 1, "V"), video, mapping("dvcC", {1, 0, 0x10, 0})}), {}, {}},
      {"another type", entry({basics(1, 1, "V"), video, mapping("mvcC", profile8)}), {}, {}},
      {"the later mapping wins",
       entry({basics(1, 1, "V"), video, mapping("dvcC", profile8), mapping("dvcC", profile5)}), 5, 0},
      {"a later mapping of another type changes nothing",
       entry({basics(1, 1, "V"), video, mapping("dvcC", profile8), mapping("itut", profile5)}), 8, 4},
      {"audio track without Video", entry({basics(1, 2, "A"), mapping("dvcC", profile8)}), {}, {}},
      {"mapping before the Video element", entry({basics(1, 1, "V"), mapping("dvcC", profile5), video}), 5, 0},
  };
  // The last row puts the mapping before the Video element, so a reader must hold the record until
  // the whole entry is read. When two records apply, the later one sets both fields: 8 and 4
  // become 5 and 0.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto read = read_mkv_tracks(c.entry);
    ASSERT_EQ(read.size(), 1u);
    // A track without a Video element has nowhere to keep a profile, so such a row must expect
    // none.
    if (!read[0].video) {
      EXPECT_FALSE(c.profile.has_value());
      continue;
    }
    EXPECT_EQ(read[0].video->dovi_profile, c.profile);
    EXPECT_EQ(read[0].video->dovi_compat_id, c.compat);
  }
}

TEST(MkvTracks, AHostileListOfTinyEntriesEndsAtTheCap) {
  Bytes body;
  const Bytes tiny = entry({basics(1, 2, "A")});
  // Three times the cap, so the reader has to stop with valid entries still ahead of it.
  for (std::size_t i = 0; i < 3 * kMaxTracks; ++i) body.insert(body.end(), tiny.begin(), tiny.end());
  // All entries carry track number 1 and each still counts, so duplicates are not merged. The cap
  // bounds the result however long the body is.
  EXPECT_EQ(read_mkv_tracks(body).size(), kMaxTracks);
}

}  // namespace
}  // namespace palomerine::container
