// decoder_media_test.cpp: real keyframes made by the ffmpeg command line,
// decoded through the system's FFmpeg loaded at run time.
#include "thumbs/src/decoder.h"

#include <gtest/gtest.h>

#include "tests/rig/fixtures.h"

namespace palomerine::thumbs {
namespace {

// Decodes stored keyframes through Decoder and compares the frame's fields and samples with fixed
// expectations. The decoding tests open a decoder by its FFmpeg name, hand over a fixture's whole
// bytes as one packet, and check that a frame came back before reading it. Reusing one decoder for
// several packets covers refused input, a new picture and a change of pixel format.
std::vector<std::uint8_t> packet_of(std::string_view fixture) {
  const std::string path = rig::fixture_path(fixture);
  const std::string bytes = rig::read_file(path);
  return {bytes.begin(), bytes.end()};
}

Decoder open_decoder(std::string_view name) {
  // An EXPECT is used because gtest's ASSERT macros return without a value and so need a void
  // function.
  auto decoder = Decoder::open(name, {.threads = 2, .skip_loop_filter = true, .fast = false});
  EXPECT_TRUE(decoder.has_value()) << decoder.error();
  return std::move(decoder).value();
}

TEST(DecoderMedia, EveryCodecDecodesItsKeyframe) {
  const struct {
    const char* fixture;
    const char* decoder;
    const char* format;
    std::int32_t depth;
  } kCases[] = {
      {"key_h264.h264", "h264", "yuv420p", 8},     {"key_hevc.h265", "hevc", "yuv420p", 8},
      {"key_hevc10.h265", "hevc", "yuv420p10le", 10}, {"key_av1.obu", "libdav1d", "yuv420p", 8},
      {"key_vp9.bin", "vp9", "yuv420p", 8},        {"key_mpeg2.m2v", "mpeg2video", "yuv420p", 8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    Decoder decoder = open_decoder(c.decoder);
    const auto frame = decoder.decode(packet_of(c.fixture));
    ASSERT_TRUE(frame.has_value()) << frame.error();
    const DecodedFrame& f = *frame.value();
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 360);
    EXPECT_EQ(f.pixel_format, c.format);
    EXPECT_EQ(f.bit_depth, c.depth);
    EXPECT_EQ(f.chroma_shift_x, 1);
    EXPECT_EQ(f.chroma_shift_y, 1);
    EXPECT_TRUE(f.planar_yuv);
    // A stride counts bytes: 640 samples take 640 bytes at 8 bits and 1280 at 10 bits. Rows may be
    // padded, so more is allowed.
    EXPECT_GE(f.strides[0], 640 * (c.depth > 8 ? 2 : 1));
    EXPECT_NE(f.planes[2], nullptr);
  }
}

TEST(DecoderMedia, KeyframesAreIndependentAndAFailureLeavesTheDecoderUsable) {
  Decoder decoder = open_decoder("h264");
  const std::vector<std::uint8_t> first = packet_of("key_h264.h264");
  const std::vector<std::uint8_t> bars = packet_of("key_bars_h264.h264");

  auto a = decoder.decode(first);
  ASSERT_TRUE(a.has_value()) << a.error();
  // The row is copied now, since the comparisons come after further decodes on the same decoder.
  const std::vector<std::uint8_t> row_a(a.value()->planes[0], a.value()->planes[0] + 640);

  // A packet without a picture fails with FFmpeg's text for the receive step.
  const std::vector<std::uint8_t> garbage(4000, 0x5a);
  // 4000 equal bytes contain no Annex B start code, so there is no unit to decode.
  auto bad = decoder.decode(garbage);
  ASSERT_FALSE(bad.has_value());
  EXPECT_FALSE(bad.error().empty());
  auto empty = decoder.decode({});
  ASSERT_FALSE(empty.has_value());

  // The next keyframe decodes, and it is its own picture, never the last one.
  auto b = decoder.decode(bars);
  ASSERT_TRUE(b.has_value()) << b.error();
  const std::vector<std::uint8_t> row_b(b.value()->planes[0], b.value()->planes[0] + 640);
  EXPECT_NE(row_a, row_b);
  auto again = decoder.decode(first);
  ASSERT_TRUE(again.has_value());
  // The same packet must give the same row, in spite of two failures and another picture in
  // between.
  EXPECT_EQ(std::vector<std::uint8_t>(again.value()->planes[0], again.value()->planes[0] + 640), row_a);
}

TEST(DecoderMedia, RangeAndFormatsAsFfmpegReportsThem) {
  Decoder decoder = open_decoder("h264");
  auto full = decoder.decode(packet_of("key_full_range.h264"));
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full.value()->range, 2);
  EXPECT_TRUE(full.value()->planar_yuv);

  Decoder hevc = open_decoder("hevc");
  auto gray = hevc.decode(packet_of("key_gray.h265"));
  ASSERT_TRUE(gray.has_value()) << gray.error();
  EXPECT_EQ(gray.value()->pixel_format, "gray");
  // Gray has one plane and no chroma, so it is not planar YUV and has no chroma shift.
  EXPECT_FALSE(gray.value()->planar_yuv);
  EXPECT_EQ(gray.value()->bit_depth, 8);
  EXPECT_EQ(gray.value()->chroma_shift_x, 0);

  // This goes to the decoder that has just output gray, so one decoder must follow a change of
  // format.
  auto pq = hevc.decode(packet_of("patches_pq.h265"));
  ASSERT_TRUE(pq.has_value()) << pq.error();
  EXPECT_EQ(pq.value()->transfer, 16);
  EXPECT_EQ(pq.value()->primaries, 9);
  EXPECT_EQ(pq.value()->matrix, 9);
  EXPECT_EQ(pq.value()->range, 1);
}

TEST(DecoderMedia, OpenFailures) {
  auto missing = Decoder::open("no-such-decoder", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "no decoder no-such-decoder");
  // The explicit length keeps the NUL and the x in the name. Read as a C string it would end at
  // h264, a decoder that exists.
  auto nul = Decoder::open(std::string_view("h264\0x", 6), {});
  ASSERT_FALSE(nul.has_value());
}

}  // namespace
}  // namespace palomerine::thumbs
