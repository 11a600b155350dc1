// box_scaler_test.cpp: sample positions, samples per axis, and sums that do not
// depend on how the rows were split.
#include "thumbs/src/box_scaler.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "thumbs/src/decoder.h"

namespace palomerine::thumbs {
namespace {

// A planar picture in memory with a frame that points into it.
struct TestPicture {
  std::vector<std::uint8_t> planes[3];
  DecodedFrame frame;

  TestPicture(int width, int height, int shift_x, int shift_y, int depth) {
    const int bytes = depth > 8 ? 2 : 1;
    for (int p = 0; p < 3; ++p) {
      const int w = p == 0 ? width : (width + (1 << shift_x) - 1) >> shift_x;
      const int h = p == 0 ? height : (height + (1 << shift_y) - 1) >> shift_y;
      planes[p].resize(std::size_t(w) * h * bytes);
      // A pattern that differs per sample, so a misplaced read shows.
      for (std::size_t i = 0; i < planes[p].size(); ++i) planes[p][i] = std::uint8_t(i * 7 + p * 31);
      frame.planes[p] = planes[p].data();
      frame.strides[p] = w * bytes;
    }
    frame.width = width;
    frame.height = height;
    frame.chroma_shift_x = shift_x;
    frame.chroma_shift_y = shift_y;
    frame.bit_depth = depth;
    frame.planar_yuv = true;
    frame.pixel_format = "yuv420p";
  }
  // Rows [first, first + count) of the whole picture as a frame of its own.
  DecodedFrame rows(int first, int count) const {
    DecodedFrame piece = frame;
    piece.height = count;
    for (int p = 0; p < 3; ++p) {
      const int sy = p == 0 ? 0 : frame.chroma_shift_y;
      piece.planes[p] = frame.planes[p] + std::size_t(first >> sy) * frame.strides[p];
    }
    return piece;
  }
};

SourceGeometry geometry_of(const DecodedFrame& f) {
  return {std::uint64_t(f.width), std::uint64_t(f.height), 0, 0, std::uint32_t(f.chroma_shift_x),
          std::uint32_t(f.chroma_shift_y)};
}

TEST(BoxScaler, SamplePositionsAreTheCentresOfEqualParts) {
  // 1920 columns into 480 with n = 2: 1 and 3, then 5 and 7.
  const std::vector<std::uint32_t> wide = box_sample_positions(1920, 480, 2, 0);
  ASSERT_EQ(wide.size(), 960u);
  EXPECT_EQ(wide[0], 1u);
  EXPECT_EQ(wide[1], 3u);
  EXPECT_EQ(wide[2], 5u);
  EXPECT_EQ(wide[3], 7u);
  // n = 1 takes the centre of each span; a span of 1 takes the sample itself.
  EXPECT_EQ(box_sample_positions(8, 2, 1, 0), (std::vector<std::uint32_t>{2, 6}));
  EXPECT_EQ(box_sample_positions(3, 3, 1, 0), (std::vector<std::uint32_t>{0, 1, 2}));
  // A source smaller than the output still covers every output index.
  EXPECT_EQ(box_sample_positions(2, 4, 1, 0), (std::vector<std::uint32_t>{0, 0, 1, 1}));
  // An offset moves every position: a window starting at row 8.
  EXPECT_EQ(box_sample_positions(8, 2, 1, 8), (std::vector<std::uint32_t>{10, 14}));
}

TEST(BoxScaler, SamplesPerAxisFollowThePlanes) {
  const struct {
    const char* name;
    SourceGeometry geometry;
    std::uint32_t out_w, out_h;
    std::uint64_t samples;
    std::uint32_t luma_n, chroma_n;
    std::size_t chroma_rows;  // positions of a chroma plane's rows / n
  } kCases[] = {
      {"1080p to 480x270", {1920, 1080, 0, 0, 1, 1}, 480, 270, 2, 2, 2, 270},
      {"540p: chroma gets 1", {960, 540, 0, 0, 1, 1}, 480, 270, 2, 2, 1, 270},
      {"setting 0 gives 1", {1920, 1080, 0, 0, 1, 1}, 480, 270, 0, 1, 1, 270},
      {"no larger than the output", {480, 270, 0, 0, 0, 0}, 480, 270, 2, 1, 1, 270},
      {"never above 4", {7680, 4320, 0, 0, 0, 0}, 480, 270, 9, 4, 4, 270},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const BoxScaler s = setup_scaler(c.geometry, c.out_w, c.out_h, c.samples);
    EXPECT_EQ(s.planes[0].n, c.luma_n);
    EXPECT_EQ(s.planes[1].n, c.chroma_n);
    EXPECT_EQ(s.planes[2].n, c.chroma_n);
    EXPECT_EQ(s.planes[1].ys.size() / s.planes[1].n, c.chroma_rows);
    EXPECT_EQ(s.planes[0].sums.size(), std::size_t{c.out_w} * c.out_h);
  }
  // An odd 4:2:0 height: the chroma plane has 541 rows, the last one sampled.
  const BoxScaler odd = setup_scaler({1920, 1081, 0, 0, 1, 1}, 480, 270, 1);
  EXPECT_EQ(odd.planes[1].ys.back(), box_sample_positions(541, 270, 1, 0).back());
  EXPECT_LT(odd.planes[1].ys.back(), 541u);
}

TEST(BoxScaler, RowsFedInPiecesGiveTheSumsOfTheWhole) {
  for (const int depth : {8, 10}) {
    SCOPED_TRACE(depth);
    const TestPicture picture(64, 48, 1, 1, depth);
    BoxScaler whole = setup_scaler(geometry_of(picture.frame), 16, 12, 2);
    ASSERT_FALSE(convert_frame(whole, picture.frame, 0, 48).has_value());
    for (const std::vector<int>& cuts : {std::vector<int>{0, 24, 48}, {0, 8, 16, 40, 48}, {0, 2, 48}}) {
      BoxScaler pieces = setup_scaler(geometry_of(picture.frame), 16, 12, 2);
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const int count = cuts[k + 1] - cuts[k];
        ASSERT_FALSE(convert_frame(pieces, picture.rows(cuts[k], count), cuts[k], count).has_value());
      }
      for (int p = 0; p < 3; ++p) EXPECT_EQ(pieces.planes[p].sums, whole.planes[p].sums) << "plane " << p;
    }
    // Each pixel got n x n samples: the sums of a constant picture are exact.
    EXPECT_EQ(whole.bit_depth, depth);
  }
}

TEST(BoxScaler, ConstantPicturesSumExactly) {
  TestPicture picture(40, 30, 1, 1, 10);
  for (auto& plane : picture.planes) {
    for (std::size_t i = 0; i + 1 < plane.size(); i += 2) {
      plane[i] = 940 & 0xff;  // native byte order: little-endian here
      plane[i + 1] = 940 >> 8;
    }
  }
  BoxScaler s = setup_scaler(geometry_of(picture.frame), 10, 6, 2);
  ASSERT_FALSE(convert_frame(s, picture.frame, 0, 30).has_value());
  for (int p = 0; p < 3; ++p) {
    const std::uint32_t n = s.planes[p].n;
    for (std::uint32_t sum : s.planes[p].sums) ASSERT_EQ(sum, 940 * n * n);
  }
}

TEST(BoxScaler, RefusesWhatItCannotRead) {
  TestPicture picture(32, 32, 1, 1, 8);
  BoxScaler s = setup_scaler(geometry_of(picture.frame), 8, 8, 2);

  DecodedFrame semi = picture.frame;
  semi.planar_yuv = false;
  semi.pixel_format = "nv12";
  EXPECT_EQ(convert_frame(s, semi, 0, 32), "unsupported pixel format nv12");
  semi.pixel_format.reset();
  EXPECT_EQ(convert_frame(s, semi, 0, 32), "unsupported pixel format ?");

  // A frame narrower than the geometry promised is refused, not read past.
  DecodedFrame narrow = picture.frame;
  narrow.width = 16;
  EXPECT_EQ(convert_frame(s, narrow, 0, 32), "picture smaller than its geometry");
  DecodedFrame short_stride = picture.frame;
  short_stride.strides[1] = 4;
  EXPECT_EQ(convert_frame(s, short_stride, 0, 32), "picture smaller than its geometry");
  for (const auto& plane : s.planes) {
    EXPECT_EQ(std::accumulate(plane.sums.begin(), plane.sums.end(), 0u), 0u);
  }
  EXPECT_FALSE(s.colour_taken);
}

}  // namespace
}  // namespace palomerine::thumbs
