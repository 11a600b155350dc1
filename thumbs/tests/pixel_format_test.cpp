// pixel_format_test.cpp: which FFmpeg pixel format names the scaler can read.
#include <gtest/gtest.h>

#include "thumbs/src/decoder.h"

namespace palomerine::thumbs {
namespace {

// Runs a table of names through parse_pixel_format: an accepted name must yield its bit depth and
// chroma shifts, while a semi-planar, big-endian or malformed one must yield no layout at all.
TEST(PixelFormat, NamesOfPlanarLittleEndianYuv) {
  const struct {
    const char* name;
    bool understood;
    std::int32_t depth, shift_x, shift_y;
  } kCases[] = {
      {"yuv420p", true, 8, 1, 1},       {"yuvj422p", true, 8, 1, 0},      {"yuv420p10le", true, 10, 1, 1},
      {"yuv444p12le", true, 12, 0, 0},  {"yuv440p", true, 8, 0, 1},       {"yuv411p", true, 8, 2, 0},
      {"yuv410p", true, 8, 2, 2},       {"yuvj420p", true, 8, 1, 1},      {"yuv420p+10le", true, 10, 1, 1},
      {"nv12", false, 0, 0, 0},         {"gray", false, 0, 0, 0},         {"yuva420p", false, 0, 0, 0},
      {"yuv420p10be", false, 0, 0, 0},  {"yuv421p", false, 0, 0, 0},      {"yuv420", false, 0, 0, 0},
      {"yuv420pxle", false, 0, 0, 0},   {"yuv420p10", false, 0, 0, 0},    {"yuv420p99le", false, 0, 0, 0},
      {"yuv420p-8le", false, 0, 0, 0},  {"", false, 0, 0, 0},             {"yuv420p\xff", false, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<PixelLayout> layout = parse_pixel_format(c.name);
    ASSERT_EQ(layout.has_value(), c.understood);
    // The zeros in a refused row are fillers and are not compared.
    if (!layout) continue;
    EXPECT_EQ(layout->bit_depth, c.depth);
    // A shift is a power of two: yuv411p has 2 and 0, so its chroma planes have a quarter of the
    // width and the full height.
    EXPECT_EQ(layout->chroma_shift_x, c.shift_x);
    EXPECT_EQ(layout->chroma_shift_y, c.shift_y);
  }
}

}  // namespace
}  // namespace palomerine::thumbs
