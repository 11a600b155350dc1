// read_mkv_cues and read_mkv_block on files and buffers built here.
#include "container/src/mkv_cues.h"

#include <gtest/gtest.h>

#include "container/tests/ebml_builder.h"

namespace palomerine::container {
namespace {

using test::cat;
using test::el;
using test::uint_el;

// The ID is written with its marker bit, the form in which seek entries and decoded headers carry
// it.
constexpr std::uint32_t kCues = 0x1C53BB6B;

Bytes cue_point(std::initializer_list<Bytes> children) { return el(0xBB, children); }
Bytes positions(std::initializer_list<Bytes> children) { return el(0xB7, children); }

// Reads the cues of `cues_element` standing at file offset `at`, with the
// layout's Segment data starting at `segment_data_offset`.
base::Result<std::vector<CueEntry>, ContainerError> cues_at(const Bytes& cues_element, std::uint64_t at,
                                                            std::uint64_t segment_data_offset = 4096) {
  // Filler of exactly `at` bytes puts the element at the offset that the seek entry names. The
  // Segment data offset is only a number added to cluster positions, so the file need not reach
  // that far.
  test::ScratchFile scratch(cat({Bytes(at, 0xEC), cues_element}));
  Source source = test::local_source(scratch.path());
  MkvLayout layout;
  layout.segment_data_offset = segment_data_offset;
  // Seek offsets are absolute here and do not get the Segment data offset added. The reader has to
  // skip the entry for another element and take the first of the two for Cues; with `at` at 300,
  // the second would lead it to filler bytes.
  layout.seeks = {{0x1549A966, 10}, {kCues, at}, {kCues, 0}};
  return read_mkv_cues(layout, source);
}

TEST(MkvCues, WithoutACuesSeekEntryThereIsNoIndex) {
  // A Cues element stands at offset 0, but no seek entry names it.
  test::ScratchFile scratch(el(kCues, {cue_point({uint_el(0xB3, 1)})}));
  Source source = test::local_source(scratch.path());
  MkvLayout layout;
  // The only seek entry names a different element, yet it points at the very offset where the Cues
  // stand. A reader that followed it, or that searched the file, would find them.
  layout.seeks = {{0x1654AE6B, 0}};
  auto cues = read_mkv_cues(layout, source);
  ASSERT_FALSE(cues.has_value());
  EXPECT_EQ(container_error_fmt(cues.error()), "no index");
  // The answer comes from the layout alone, without touching the file.
  EXPECT_EQ(source.requests_made, 0u);
}

// A CuePoint holds one time for all its track positions, so the first one here yields two entries
// at 1000. Children with other IDs are passed over, both between the positions and between the
// points.
TEST(MkvCues, OneEntryPerTrackPositionWithAbsoluteClusters) {
  // Cluster positions are stored relative to the Segment data, which cues_at places at 4096:
  // 100,000 becomes 104,096 and 7 becomes 4103. The point at 2000 adds no entry because its
  // position names no cluster, which leaves three entries from four positions.
  const Bytes cues = el(kCues, {
      cue_point({uint_el(0xB3, 1000),
                 positions({uint_el(0xF7, 1), uint_el(0xF1, 100'000), uint_el(0xF0, 42), el(0xB2, Bytes{})}),
                 el(0xEC, Bytes(2, 0)),
                 positions({uint_el(0xF7, 2), uint_el(0xF1, 200'000), uint_el(0xB2, 40)})}),
      cue_point({uint_el(0xB3, 2000), positions({uint_el(0xF7, 1)})}),       // no CueClusterPosition
      cue_point({positions({uint_el(0xF1, 7), uint_el(0xF7, 3)})}),          // no CueTime: 0
      el(0xEC, Bytes(3, 0)),                                                 // not a CuePoint
  });
  auto read = cues_at(cues, 300);
  ASSERT_TRUE(read.has_value()) << container_error_fmt(read.error());
  const auto& entries = read.value();
  // Fatal, since the checks below index the first three entries.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].time, 1000u);
  EXPECT_EQ(entries[0].track, 1u);
  EXPECT_EQ(entries[0].cluster_position, 104'096u);
  EXPECT_EQ(entries[0].relative_position, 42u);
  // An element that is there without a body counts as 0, which differs from a missing one: the
  // next entry has no relative position and gets nullopt.
  EXPECT_EQ(entries[0].duration, 0u);  // present but empty
  EXPECT_EQ(entries[1].time, 1000u);
  EXPECT_EQ(entries[1].track, 2u);
  EXPECT_EQ(entries[1].cluster_position, 204'096u);
  EXPECT_EQ(entries[1].relative_position, std::nullopt);
  EXPECT_EQ(entries[1].duration, 40u);
  EXPECT_EQ(entries[2].time, 0u);
  EXPECT_EQ(entries[2].track, 3u);
  // In this point the cluster position comes before the track number, so the children may stand in
  // either order.
  EXPECT_EQ(entries[2].cluster_position, 4103u);
}

TEST(MkvCues, DamageEndsTheListWithoutAnError) {
  // Each point has a single position, so it yields one entry and the list of times shows exactly
  // which points were read.
  const auto point = [](std::uint64_t time) {
    return cue_point({uint_el(0xB3, time), positions({uint_el(0xF7, 1), uint_el(0xF1, 0)})});
  };
  // A zero byte cannot start an element, so the scan it stands in ends there. Among the points it
  // cuts off point 6, although that one is intact. Inside a point it costs only the track-2
  // position after it: the outer scan steps over the point by its declared size and goes on to
  // time 3.
  const struct {
    const char* name;
    Bytes cues;
    std::vector<std::uint64_t> times;
  } kCases[] = {
      {"fifth child damaged", el(kCues, {point(1), point(2), point(3), point(4), Bytes{0x00, 0x81, 0x00}, point(6)}),
       {1, 2, 3, 4}},
      {"damage inside a CuePoint cuts only it",
       el(kCues, {point(1), cue_point({uint_el(0xB3, 2), positions({uint_el(0xF7, 1), uint_el(0xF1, 0)}), Bytes{0x00},
                                        positions({uint_el(0xF7, 2), uint_el(0xF1, 0)})}),
                  point(3)}),
       {1, 2, 3}},
      {"empty Cues", el(kCues, Bytes{}), {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto read = cues_at(c.cues, 0);
    // Even an empty Cues element is a success with no entries, unlike a file with no seek entry
    // for Cues, which gives "no index".
    ASSERT_TRUE(read.has_value());
    std::vector<std::uint64_t> times;
    // Times are collected per entry and not per point, so a second position read from the damaged
    // point would show up as another 2.
    for (const auto& e : read.value()) times.push_back(e.time);
    EXPECT_EQ(times, c.times);
  }
}

// Damage to the header of the Cues element itself is an error, whereas damage among its children
// only shortens the list. In the first case the file is just the 50 filler bytes, so the seek
// entry points exactly at its end. The limit for Cues is 32 MiB and is checked against the
// declared size; none of those bytes exist.
TEST(MkvCues, CuesThatCannotBeRead) {
  const struct {
    const char* name;
    Bytes file;
    const char* error;
  } kCases[] = {
      {"past the end of the file", {}, "malformed element header"},
      {"unknown size", {0x1C, 0x53, 0xBB, 0x6B, 0xFF, 0xBB, 0x80}, "unsupported: unknown-size element"},
      {"2^56 bytes", {0x1C, 0x53, 0xBB, 0x6B, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
       "unsupported: element larger than 32 MiB"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto read = cues_at(c.file, 50);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(container_error_fmt(read.error()), c.error);
  }
}

// Without a strip argument the track adds nothing in front of its frames.
MkvTrack track_number(std::uint64_t number, Bytes strip = {}) {
  MkvTrack track;
  track.number = number;
  track.header_strip = std::move(strip);
  return track;
}

// A block read from a buffer that holds all of it; no file behind.
std::string block_result(const MkvTrack& track, const Bytes& buffer, std::uint64_t position, Bytes* frame) {
  // A read from this path fails with an "http" error, so each result in the table below must come
  // from the buffer alone. That includes the refusals of oversized and unknown-size blocks, which
  // have to come before any attempt to fetch the rest.
  Source source = test::local_source("/nonexistent/palomerine.mkv");
  // The 0 says that the buffer starts at file offset 0; `position` counts within the buffer.
  auto read = read_mkv_block(track, source, 0, buffer, position);
  if (!read.has_value()) return container_error_fmt(read.error());
  *frame = std::move(read).value();
  return "ok";
}

TEST(MkvBlock, ReadsTheFrameOrSaysWhatIsWrong) {
  // A block body is the track number, two bytes of time, one of flags, then the frame: of 6 bytes,
  // 2 are left for the frame. With 4 the frame is empty, which is valid, and with 3 the block is
  // malformed. The track number may take more bytes: 0x40 0x81 is 129. Bits 0x06 of the flags
  // select lacing, so 0x86 and 0x02 are both refused, with or without the keyframe bit.
  const struct {
    const char* name;
    Bytes buffer;
    std::uint64_t position;
    MkvTrack track;
    const char* result;
    Bytes frame;
  } kCases[] = {
      // SimpleBlock: track 1 (0x81), relative time 0, flags, frame.
      {"keyframe", {0xA3, 0x86, 0x81, 0x00, 0x00, 0x80, 0x65, 0x88}, 0, track_number(1), "ok", {0x65, 0x88}},
      {"stripped header is put back", {0xA3, 0x86, 0x81, 0x00, 0x00, 0x80, 0x65, 0x88}, 0,
       track_number(1, {0x00, 0x00, 0x01}), "ok", {0x00, 0x00, 0x01, 0x65, 0x88}},
      {"at a position", {0xEC, 0x80, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x00}, 2, track_number(1), "ok", {}},
      {"two-byte track number", {0xA3, 0x85, 0x40, 0x81, 0x00, 0x00, 0x00}, 0, track_number(129), "ok", {}},
      {"another track", {0xA3, 0x86, 0x81, 0x00, 0x00, 0x80, 0x65, 0x88}, 0, track_number(2),
       "malformed block of another track", {}},
      {"EBML lacing", {0xA3, 0x86, 0x81, 0x00, 0x00, 0x86, 0x65, 0x88}, 0, track_number(1),
       "unsupported: laced video block", {}},
      {"Xiph lacing", {0xA3, 0x86, 0x81, 0x00, 0x00, 0x02, 0x65, 0x88}, 0, track_number(1),
       "unsupported: laced video block", {}},
      {"empty body", {0xA3, 0x80}, 0, track_number(1), "malformed block", {}},
      {"track number byte 0", {0xA3, 0x83, 0x00, 0x00, 0x00}, 0, track_number(1), "malformed block", {}},
      {"track number past the body", {0xA3, 0x81, 0x40, 0x00}, 0, track_number(1), "malformed block", {}},
      {"no room for time and flags", {0xA3, 0x83, 0x81, 0x00, 0x00}, 0, track_number(1), "malformed block", {}},
      // BlockGroup: BlockDuration, then Block.
      {"block group", {0xA0, 0x89, 0x9B, 0x81, 0x28, 0xA1, 0x84, 0x81, 0x00, 0x00, 0x00}, 0, track_number(1), "ok", {}},
      {"block group without Block", {0xA0, 0x83, 0x9B, 0x81, 0x28}, 0, track_number(1), "malformed block group", {}},
      {"block group with damage first", {0xA0, 0x87, 0x00, 0xA1, 0x84, 0x81, 0x00, 0x00, 0x00}, 0, track_number(1),
       "malformed block group", {}},
      {"a Cluster", {0x1F, 0x43, 0xB6, 0x75, 0x80}, 0, track_number(1), "malformed block", {}},
      {"position at the end", {0xA3, 0x80}, 2, track_number(1), "malformed block header", {}},
      {"position far past the end", {0xA3, 0x80}, UINT64_MAX, track_number(1), "malformed block header", {}},
      {"header cut short", {0xEC, 0x80, 0xA3}, 2, track_number(1), "malformed block header", {}},
      {"size byte 0", {0xA3, 0x00}, 0, track_number(1), "malformed block header", {}},
      {"unknown size", {0xA3, 0xFF, 0x81, 0x00, 0x00, 0x80}, 0, track_number(1), "unsupported: unknown-size element",
       {}},
      {"2^56 bytes", {0xA3, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x81}, 0, track_number(1),
       "unsupported: element larger than 64 MiB", {}},
  };
  // Limits come from the block and not from the buffer: a track number needing two bytes in a
  // one-byte body fails although the buffer holds the second byte. In a group, a zero byte before
  // the Block hides it, as the child scan stops there. A position of UINT64_MAX has to fail the
  // range check without wrapping round to the start of the buffer.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that a frame from one case cannot be left over for the next.
    Bytes frame;
    EXPECT_EQ(block_result(c.track, c.buffer, c.position, &frame), c.result);
    // The frame is written only on success; for the refused cases the empty column is a
    // placeholder and is not compared.
    if (std::string_view(c.result) == "ok") {
      EXPECT_EQ(frame, c.frame);
    }
  }
}

TEST(MkvBlock, ABlockPastTheBufferCostsOneRead) {
  // 300 bytes of other data, then a SimpleBlock of 1,000 bytes: the buffer
  // holds only its first 200 bytes.
  Bytes block_body = {0x81, 0x00, 0x00, 0x80};
  for (int i = 0; i < 996; ++i) block_body.push_back(static_cast<std::uint8_t>(i));
  const Bytes file = cat({Bytes(300, 0xEC), el(0xA3, block_body)});
  test::ScratchFile scratch(file);
  Source source = test::local_source(scratch.path());
  const std::uint64_t buffer_offset = 100;
  // The buffer is bytes 100 to 499 of the file. The block starts at position 200 in it, which is
  // file offset 300, so the buffer has the element's header and the first part of its body.
  const Bytes buffer(file.begin() + 100, file.begin() + 500);
  auto frame = read_mkv_block(track_number(1), source, buffer_offset, buffer, 200);
  ASSERT_TRUE(frame.has_value()) << container_error_fmt(frame.error());
  // The frame begins after the 4 bytes of track, time and flags, and joins the buffered part with
  // the fetched one. An error at the seam would break the counting pattern.
  EXPECT_EQ(frame.value(), Bytes(block_body.begin() + 4, block_body.end()));
  EXPECT_EQ(source.requests_made, 1u);
  // The one read starts at 500, where the buffer stops, and ends with the block, which is also the
  // end of the file.
  EXPECT_EQ(source.bytes_fetched, file.size() - 500);

  // The file ends inside the block: an error, nothing read past the end.
  const Bytes cut(file.begin(), file.end() - 10);
  // The buffer still comes from the whole file, so the block's header promises 10 bytes that the
  // file no longer has. Where read_element returns the shorter body, read_mkv_block treats it as
  // an error, so a cut frame is not passed on as a whole one.
  scratch.write(cut);
  Source again = test::local_source(scratch.path());
  auto short_frame = read_mkv_block(track_number(1), again, buffer_offset, buffer, 200);
  ASSERT_FALSE(short_frame.has_value());
  EXPECT_EQ(container_error_fmt(short_frame.error()), "malformed block");
}

// A whole file whose only video track lost the start code 00 00 01 of every
// frame to header stripping; one Cluster with one SimpleBlock, and Cues.
const Bytes kHeaderStrippedFile = {
    0x1A, 0x45, 0xDF, 0xA3, 0x8F,                          // ID = 0x1A45DFA3 (EBML header), Size = 15.
    0x42, 0x86, 0x81, 0x01,                                //   EBMLVersion = 1.
    0x42, 0x82, 0x88, 'm', 'a', 't', 'r', 'o', 's', 'k', 'a',  // DocType = "matroska".
    0x18, 0x53, 0x80, 0x67, 0x40, 0x94,                    // ID = 0x18538067 (Segment), Size = 148.
    0x11, 0x4D, 0x9B, 0x74, 0xAA,                          //   ID = 0x114D9B74 (SeekHead), Size = 42.
    0x4D, 0xBB, 0x8B,                                      //     ID = 0x4DBB (Seek), Size = 11.
    0x53, 0xAB, 0x84, 0x15, 0x49, 0xA9, 0x66,              //       SeekID = 0x1549A966 (Info).
    0x53, 0xAC, 0x81, 0x2F,                                //       SeekPosition = 47.
    0x4D, 0xBB, 0x8B,                                      //     ID = 0x4DBB (Seek), Size = 11.
    0x53, 0xAB, 0x84, 0x16, 0x54, 0xAE, 0x6B,              //       SeekID = 0x1654AE6B (Tracks).
    0x53, 0xAC, 0x81, 0x46,                                //       SeekPosition = 70.
    0x4D, 0xBB, 0x8B,                                      //     ID = 0x4DBB (Seek), Size = 11.
    0x53, 0xAB, 0x84, 0x1C, 0x53, 0xBB, 0x6B,              //       SeekID = 0x1C53BB6B (Cues).
    0x53, 0xAC, 0x81, 0x7F,                                //       SeekPosition = 127.
    0x15, 0x49, 0xA9, 0x66, 0x92,                          //   ID = 0x1549A966 (Info), Size = 18.
    0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40,              //     TimestampScale = 1000000.
    0x44, 0x89, 0x88, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0,     //     Duration = 1000.0 (double).
    0x16, 0x54, 0xAE, 0x6B, 0xA4,                          //   ID = 0x1654AE6B (Tracks), Size = 36.
    0xAE, 0xA2,                                            //     ID = 0xAE (TrackEntry), Size = 34.
    0xD7, 0x81, 0x01,                                      //       TrackNumber = 1.
    0x83, 0x81, 0x01,                                      //       TrackType = 1 (video).
    0x86, 0x87, 'V', '_', 'M', 'P', 'E', 'G', '2',         //       CodecID = "V_MPEG2".
    0x6D, 0x80, 0x90,                                      //       ID = 0x6D80 (ContentEncodings), Size = 16.
    0x62, 0x40, 0x8D,                                      //         ID = 0x6240 (ContentEncoding), Size = 13.
    0x50, 0x34, 0x8A,                                      //           ID = 0x5034 (ContentCompression), Size = 10.
    0x42, 0x54, 0x81, 0x03,                                //             ContentCompAlgo = 3 (header stripping).
    0x42, 0x55, 0x83, 0x00, 0x00, 0x01,                    //             ContentCompSettings = 00 00 01.
    0x1F, 0x43, 0xB6, 0x75, 0x8B,                          //   ID = 0x1F43B675 (Cluster), Size = 11.
    0xE7, 0x81, 0x00,                                      //     Timestamp = 0.
    0xA3, 0x86,                                            //     ID = 0xA3 (SimpleBlock), Size = 6.
    0x81, 0x00, 0x00, 0x80,                                //       Track 1, relative time 0, keyframe.
    0x65, 0x88,                                            //       Frame data without its start code.
    0x1C, 0x53, 0xBB, 0x6B, 0x90,                          //   ID = 0x1C53BB6B (Cues), Size = 16.
    0xBB, 0x8E,                                            //     ID = 0xBB (CuePoint), Size = 14.
    0xB3, 0x81, 0x00,                                      //       CueTime = 0.
    0xB7, 0x89,                                            //       ID = 0xB7 (CueTrackPositions), Size = 9.
    0xF7, 0x81, 0x01,                                      //         CueTrack = 1.
    0xF1, 0x81, 0x6F,                                      //         CueClusterPosition = 111.
    0xF0, 0x81, 0x03,                                      //         CueRelativePosition = 3.
};

// Follows one frame through all the steps: open_mkv gives the track and the Segment data offset,
// read_mkv_cues turns the cue into a file offset, and read_mkv_block uses both to return the frame
// with its start code restored.
TEST(MkvBlock, HeaderStrippedFileFromCueToFrame) {
  test::ScratchFile scratch(kHeaderStrippedFile);
  Source source = test::local_source(scratch.path());
  auto layout = open_mkv(source);
  ASSERT_TRUE(layout.has_value()) << container_error_fmt(layout.error());
  // The EBML header takes 5 + 15 = 20 bytes and the Segment's own header 6 more, so the Segment
  // data starts at 26.
  EXPECT_EQ(layout.value().segment_data_offset, 26u);
  // A Duration of 1000.0 ticks at 1,000,000 ns each is 1000 ms.
  EXPECT_EQ(layout.value().duration_ms, 1000u);
  ASSERT_EQ(layout.value().tracks.size(), 1u);
  // `track` refers into `layout`, and `cue` below into `cues`, so neither result may be moved from
  // or reassigned before the frame has been read.
  const MkvTrack& track = layout.value().tracks[0];
  // Taken from the track's ContentCompSettings, which hold the stripped bytes when the algorithm
  // is 3.
  EXPECT_EQ(track.header_strip, (Bytes{0x00, 0x00, 0x01}));

  auto cues = read_mkv_cues(layout.value(), source);
  ASSERT_TRUE(cues.has_value()) << container_error_fmt(cues.error());
  ASSERT_EQ(cues.value().size(), 1u);
  const CueEntry& cue = cues.value()[0];
  // The stored position 111 counts from the Segment data: 111 + 26 = 137.
  EXPECT_EQ(cue.cluster_position, 137u);
  // Fatal, because the relative position is dereferenced below. The 3 bytes it skips are the
  // cluster's Timestamp element.
  ASSERT_EQ(cue.relative_position, 3u);

  // The Cluster's header is 5 bytes; the block follows at the relative position.
  auto buffer = source_read_at(source, cue.cluster_position, 64);
  ASSERT_TRUE(buffer.has_value());
  // The block stands at 5 + 3 = 8 in the buffer, which is file offset 145. The buffer's own file
  // offset is passed too, for a block that would run past the buffer.
  auto frame = read_mkv_block(track, source, cue.cluster_position, buffer.value(), 5 + *cue.relative_position);
  ASSERT_TRUE(frame.has_value()) << container_error_fmt(frame.error());
  // The first three bytes are not in the block; they come from the track's header strip, placed
  // before the stored 65 88.
  EXPECT_EQ(frame.value(), (Bytes{0x00, 0x00, 0x01, 0x65, 0x88}));
  EXPECT_EQ(source.requests_made, 1u);  // the probe held the whole file
}

}  // namespace
}  // namespace palomerine::container
