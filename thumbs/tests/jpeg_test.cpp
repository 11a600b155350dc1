// jpeg_test.cpp: the JFIF file the encoder writes, read back with libjpeg.
#include "thumbs/src/jpeg.h"

#include <gtest/gtest.h>

#include "thumbs/tests/jpeg_reader.h"

namespace palomerine::thumbs {
namespace {

using testing::read_jpeg;
using Decoded = testing::DecodedJpeg;

TEST(Jpeg, UniformGreyIsJfif102AndStaysGrey) {
  // Equal channels of 128 come back as Y, Cb and Cr all 128, so one loop can check the three
  // planes together, with 1 allowed for rounding. 270 is no multiple of 8 or 16, so the last row
  // of blocks is only partly covered by the picture.
  const std::vector<std::uint8_t> grey(480 * 270 * 3, 128);
  const auto file = encode_jpeg(grey, 480, 270, 75);
  ASSERT_TRUE(file.has_value()) << file.error();
  const std::vector<std::uint8_t>& bytes = file.value();
  // SOI, then APP0 "JFIF\0" version 1.02, no density unit.
  ASSERT_GT(bytes.size(), 20u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0}));
  // Bytes 4 and 5, the segment length, are left unchecked. The explicit 5 keeps the closing NUL,
  // which a plain literal would drop.
  EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 11), std::string("JFIF\0", 5));
  EXPECT_EQ(bytes[11], 1);
  EXPECT_EQ(bytes[12], 2);
  EXPECT_EQ(bytes[13], 0);
  const Decoded back = read_jpeg(bytes);
  EXPECT_EQ(back.width, 480u);
  EXPECT_EQ(back.height, 270u);
  for (std::uint8_t v : back.ycbcr) ASSERT_NEAR(v, 128, 1);
}

TEST(Jpeg, ChromaSubsamplingFollowsTheQuality) {
  std::vector<std::uint8_t> pixels(64 * 48 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 13);
  const struct {
    std::uint8_t quality;
    // The step lies between 89 and 90. 0 and 255 are encoded like their nearest neighbours, not
    // refused.
    int factor;
  } kCases[] = {{75, 2}, {89, 2}, {90, 1}, {100, 1}, {0, 2}, {255, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.quality));
    const auto file = encode_jpeg(pixels, 64, 48, c.quality);
    ASSERT_TRUE(file.has_value());
    const Decoded back = read_jpeg(file.value());
    EXPECT_EQ(back.luma_h, c.factor);
    EXPECT_EQ(back.luma_v, c.factor);
  }
}

TEST(Jpeg, RefusesSizesItCannotWrite) {
  // 30 bytes are too few for 4x4, which takes 48. 70000x1 would need 210000, so its error also
  // shows that the size is checked before the buffer.
  const std::vector<std::uint8_t> pixels(30, 0);
  const struct {
    std::uint32_t width, height;
    const char* error;
  } kCases[] = {
      {0, 2, "jpeg: picture size out of range"},
      {2, 0, "jpeg: picture size out of range"},
      {70000, 1, "jpeg: picture size out of range"},
      {4, 4, "jpeg: picture buffer too short"},
  };
  for (const auto& c : kCases) {
    const auto file = encode_jpeg(pixels, c.width, c.height, 75);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), c.error);
  }
}

}  // namespace
}  // namespace palomerine::thumbs
