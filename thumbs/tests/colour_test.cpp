// colour_test.cpp: the SDR matrix, the choice of colour description, the
// converter cache and the HDR table, by the numbers.
#include "thumbs/src/colour.h"

#include <gtest/gtest.h>

#include <cmath>

#include "thumbs/src/box_scaler.h"

namespace palomerine::thumbs {
namespace {

// A 1 x 1 output whose sums are one sample of each plane.
BoxScaler one_pixel(std::uint32_t y, std::uint32_t cb, std::uint32_t cr, std::int32_t depth,
                    ColourDescription picture = {}) {
  // With one output pixel and one sample per axis, n is 1 in every plane, so a sum equals its
  // sample. No frame is converted, so the depth and colour fields that one would supply are filled
  // in by hand below.
  BoxScaler s = setup_scaler({1, 1, 0, 0, 0, 0}, 1, 1, 1);
  s.planes[0].sums = {y};
  s.planes[1].sums = {cb};
  s.planes[2].sums = {cr};
  s.bit_depth = depth;
  s.matrix = picture.matrix;
  s.range = picture.range;
  s.transfer = picture.transfer;
  s.primaries = picture.primaries;
  s.colour_taken = true;
  return s;
}

// A fresh cache for each call keeps cases from sharing a converter. It has to outlive
// convert_sums, because the converter is held by reference.
std::vector<std::uint8_t> convert(const BoxScaler& s, const ColourDescription& container, std::uint64_t rows = 1080) {
  std::optional<ColourCache> cache;
  const ColourConverter& c = colour_setup(cache, s, container, rows, nullptr);
  return convert_sums(s, c, nullptr);
}

TEST(Colour, SdrCodeValuesOfBlackAndWhite) {
  // The four values are matrix, range, transfer and primaries, in that order; range 1 is limited
  // and 2 is full.
  const ColourDescription bt709_limited{1, 1, 1, 1};
  const ColourDescription bt709_full{1, 2, 1, 1};
  const struct {
    const char* name;
    std::uint32_t y, cb, cr;
    std::int32_t depth;
    ColourDescription description;
    // Luma, Cb and Cr bytes. Ten-bit levels are the 8-bit ones times 4, so full-range white is 255
    // * 4 = 1020 and 1023 would come to 255.75 without the clamp. Limited luma 0 lies 16 steps
    // below black and clamps to 0.
    std::vector<std::uint8_t> out;
  } kCases[] = {
      {"8-bit limited black", 16, 128, 128, 8, bt709_limited, {0, 128, 128}},
      {"8-bit limited white", 235, 128, 128, 8, bt709_limited, {255, 128, 128}},
      {"10-bit limited black", 64, 512, 512, 10, bt709_limited, {0, 128, 128}},
      {"10-bit limited white", 940, 512, 512, 10, bt709_limited, {255, 128, 128}},
      {"10-bit full 1020", 1020, 512, 512, 10, bt709_full, {255, 128, 128}},
      {"10-bit full 1023 clamps", 1023, 512, 512, 10, bt709_full, {255, 128, 128}},
      {"8-bit full black", 0, 128, 128, 8, bt709_full, {0, 128, 128}},
      {"below black clamps", 0, 128, 128, 8, bt709_limited, {0, 128, 128}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(one_pixel(c.y, c.cb, c.cr, c.depth, c.description), {}), c.out);
  }
}

// The matrix decides first: BT.709 keeps its weights even at 480 rows. With no usable matrix,
// BT.2020 primaries decide, and after them the row count, where 576 is the last height to take the
// 0.299 weights.
TEST(Colour, LumaWeightsFromMatrixPrimariesOrHeight) {
  const struct {
    const char* name;
    ColourDescription d;
    std::uint64_t rows;
    float kr, kb;
  } kCases[] = {
      {"BT.709", {1, 1, 1, 1}, 480, 0.2126f, 0.0722f},
      {"BT.470 BG", {5, 1, 1, 1}, 1080, 0.299f, 0.114f},
      {"SMPTE 170M", {6, 1, 1, 1}, 1080, 0.299f, 0.114f},
      {"BT.2020 CL", {10, 1, 1, 1}, 480, 0.2627f, 0.0593f},
      {"unknown matrix, BT.2020 primaries", {2, 1, 1, 9}, 480, 0.2627f, 0.0593f},
      {"unknown, 576 rows", {2, 1, 1, 1}, 576, 0.299f, 0.114f},
      {"unknown, 577 rows", {2, 1, 1, 1}, 577, 0.2126f, 0.0722f},
      {"RGB counts as unknown", {0, 1, 1, 1}, 1080, 0.2126f, 0.0722f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ColourConverter converter = make_colour_converter(c.d, c.rows);
    // Exact float comparison holds because the weights are picked constants, not computed ones.
    EXPECT_EQ(converter.kr, c.kr);
    EXPECT_EQ(converter.kb, c.kb);
  }
}

TEST(Colour, Bt2020SdrTakesTheMatrixWithoutATable) {
  const ColourConverter c = make_colour_converter({9, 1, 1, 9}, 1080);
  EXPECT_TRUE(c.lut.empty());
  EXPECT_EQ(c.transfer, TransferKind::None);
  // Row by row, the output Y, Cb and Cr from the input Y, Cb and Cr, scaled to 255. The
  // off-diagonal terms arise because BT.2020 luma weights differ from the output's 0.299 and
  // 0.114; the zeros under 255 keep greys neutral.
  const float expected[9] = {255, 30.0612f, 26.9079f, 0, 253.7787f, -15.1851f, 0, -21.4414f, 249.0123f};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(c.m[i], expected[i], 0.001f) << i;
}

// Fallback works value by value, not for the description as a whole. In the last case the picture
// keeps matrix 1 and primaries 9, while its range 0 and transfer 2 are unknown and come from the
// container as 2 and 16.
TEST(Colour, DescriptionFallsBackToTheContainer) {
  const struct {
    const char* name;
    ColourDescription picture, container, chosen;
  } kCases[] = {
      {"picture unspecified, container PQ", {2, 0, 2, 2}, {9, 1, 16, 9}, {9, 1, 16, 9}},
      {"picture PQ wins", {9, 1, 16, 9}, {1, 2, 1, 1}, {9, 1, 16, 9}},
      {"zeros are unknown too", {0, 0, 0, 0}, {1, 2, 18, 9}, {1, 2, 18, 9}},
      {"each value on its own", {1, 0, 2, 9}, {6, 2, 16, 1}, {1, 2, 16, 9}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_colour_description(one_pixel(0, 0, 0, 8, c.picture), c.container), c.chosen);
  }
  std::optional<ColourCache> cache;
  const BoxScaler unknown = one_pixel(0, 0, 0, 10, {2, 0, 2, 2});
  const ColourDescription container{9, 1, 16, 9};
  // The same fallback seen through colour_setup: the picture names no transfer, so the container's
  // 16 alone brings in the PQ table.
  const ColourConverter& pq = colour_setup(cache, unknown, container, 1080, nullptr);
  EXPECT_EQ(pq.transfer, TransferKind::Pq);
  EXPECT_EQ(pq.lut.size(), kLutEntries * 3);
}

TEST(Colour, TableIsBuiltOncePerDescription) {
  std::optional<ColourCache> cache;
  const BoxScaler pq = one_pixel(0, 0, 0, 10, {9, 1, 16, 9});
  const std::uint8_t* first = colour_setup(cache, pq, {}, 1080, nullptr).lut.data();
  // An unchanged data pointer shows that the table was reused, not rebuilt with equal contents.
  EXPECT_EQ(colour_setup(cache, pq, {}, 1080, nullptr).lut.data(), first);
  // Only the primaries change: a new converter.
  (void)colour_setup(cache, one_pixel(0, 0, 0, 10, {9, 1, 16, 1}), {}, 1080, nullptr);
  EXPECT_EQ(std::get<ColourDescription>(cache->key).primaries, 1);
  // Dolby Vision numbers key the cache; a NaN never matches.
  DoviRecord dovi;
  dovi.numbers.fill(0);
  // Passing a Dolby Vision record switches the key from the colour description to the record's
  // numbers, although the scaler is the same.
  const std::uint8_t* dovi_table = colour_setup(cache, pq, {}, 1080, &dovi).lut.data();
  EXPECT_TRUE(cache->converter.dovi);
  EXPECT_EQ(colour_setup(cache, pq, {}, 1080, &dovi).lut.data(), dovi_table);
  // NaN compares unequal even to itself, so a key holding one can never hit and the converter is
  // made anew on each call.
  dovi.numbers[3] = NAN;
  (void)colour_setup(cache, pq, {}, 1080, &dovi);
  EXPECT_TRUE(std::isnan(std::get<DoviNumbers>(cache->key)[3]));
}

TEST(Colour, HdrTableEntries) {
  ColourConverter hlg = make_colour_converter({9, 1, 18, 9}, 1080);
  // Peak white: Y = 1, Cb = Cr = 0, the entry at z 32 and the chroma centre.
  const std::size_t white = (32 * 1089 + 16 * 33 + 16) * 3;
  // The HLG peak tone-maps to just about 1.0, so rounding may leave it slightly under 255; PQ
  // white overshoots to 1.98 and clamps, which allows the exact check below.
  EXPECT_GE(hlg.lut[white], 253);
  EXPECT_NEAR(hlg.lut[white + 1], 128, 1);
  EXPECT_NEAR(hlg.lut[white + 2], 128, 1);

  // PQ 10,000 cd/m² white: E = 100, scaled by 2/101 before the sRGB curve.
  ColourConverter pq = make_colour_converter({9, 2, 16, 9}, 1080);
  const float linear = 100.0f * 2.0f / 101.0f;  // 1.98: clamps to 1 in sRGB
  EXPECT_GT(linear, 1.0f);
  EXPECT_EQ(pq.lut[white], 255);
  // Black stays black.
  EXPECT_EQ(pq.lut[(0 * 1089 + 16 * 33 + 16) * 3], 0);

  // A lookup exactly on a grid point returns the entry itself.
  for (const auto& [i0, i1, i2] : {std::array<int, 3>{7, 3, 29}, {0, 0, 0}, {32, 32, 32}, {31, 16, 16}}) {
    // The grid has 33 points per axis, luma outermost: 1089 is 33 * 33, and each entry takes three
    // bytes.
    const std::size_t at = (std::size_t(i0) * 1089 + i1 * 33 + i2) * 3;
    // Luma runs from 0 to 1 and chroma from -0.5 to 0.5. Multiples of 1/32 are exact in a float,
    // so no neighbour gets any weight and equality can be strict. Index 32 tests the upper edge,
    // which has no next point.
    const auto v = lut_lookup(pq.lut, i0 / 32.0f, i1 / 32.0f - 0.5f, i2 / 32.0f - 0.5f);
    EXPECT_EQ(v[0], pq.lut[at]);
    EXPECT_EQ(v[1], pq.lut[at + 1]);
    EXPECT_EQ(v[2], pq.lut[at + 2]);
  }
  // Out-of-range and NaN inputs clamp.
  const auto low = lut_lookup(pq.lut, NAN, -3.0f, -3.0f);
  // NaN luma counts as 0 and both chroma inputs clamp to -0.5, which lands on the very first
  // entry.
  EXPECT_EQ(low[0], pq.lut[0]);
}

}  // namespace
}  // namespace palomerine::thumbs
