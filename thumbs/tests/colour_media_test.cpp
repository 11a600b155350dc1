// colour_media_test.cpp: flat PQ and HLG patches encoded by x265, decoded by
// FFmpeg, scaled and converted through the table, against the conversion
// formulas evaluated exactly at the decoded code values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/rig/fixtures.h"
#include "thumbs/src/box_scaler.h"
#include "thumbs/src/colour.h"
#include "thumbs/src/decoder.h"

namespace palomerine::thumbs {
namespace {

struct Rgb {
  double r, g, b;
};

// Maps a PQ signal of 0 to 1 to cd/m²: at 1 the quotient is 0.1640625 / 0.1640625, giving 10000.
// The max keeps a signal near 0 from raising a negative base to a fractional power, which would be
// NaN.
double pq_eotf(double e) {
  const double p = std::pow(e, 1 / 78.84375);
  const double q = std::max(p - 0.8359375, 0.0) / (18.8515625 - 18.6875 * p);
  return std::pow(q, 1 / 0.1593017578125) * 10000;
}

// Gives scene light from 0 to 1; the two branches meet at 0.5, where both give 1/12.
double hlg_inverse(double e) {
  return e <= 0.5 ? e * e / 3 : (std::exp((e - 0.55991073) / 0.17883277) + 0.28466892) / 12;
}

// The whole chain for one limited-range 10-bit BT.2020 sample, in double.
std::array<int, 3> expected(int y10, int cb10, int cr10, bool pq) {
  const double kr = 0.2627, kb = 0.0593;
  // Limited range to unit scale: luma 64 becomes 0 and 940 becomes 1; chroma 512 becomes 0.
  const double y = y10 / (4.0 * 219) - 16.0 / 219, cb = cb10 / (4.0 * 224) - 128.0 / 224,
               cr = cr10 / (4.0 * 224) - 128.0 / 224;
  double r = y + 2 * (1 - kr) * cr, b = y + 2 * (1 - kb) * cb;
  double g = (y - kr * r - kb * b) / (1 - kr - kb);
  auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
  // Code values can describe colours outside the RGB cube, so they are clamped before the transfer
  // curves.
  r = unit(r), g = unit(g), b = unit(b);
  Rgb v;
  if (pq) {
    // 1.0 stands for 100 cd/m² from here on, so PQ peaks at 100 and HLG at 10.
    v = {pq_eotf(r) / 100, pq_eotf(g) / 100, pq_eotf(b) / 100};
  } else {
    v = {hlg_inverse(r) * 10, hlg_inverse(g) * 10, hlg_inverse(b) * 10};
    const double ys = 0.2627 * v.r + 0.678 * v.g + 0.0593 * v.b;
    // The HLG system gamma of 1.2, applied as luminance to the power 0.2 on all three components,
    // which keeps their ratios. Peak white has ys = 10, so f = 1 and it stays at 10.
    const double f = std::pow(std::max(ys, 1e-6) / 10, 0.2);
    v = {v.r * f, v.g * f, v.b * f};
  }
  // BT.2020 to BT.709 primaries; saturated colours can turn negative here, and srgb clamps them
  // later.
  v = {1.6605 * v.r - 0.5876 * v.g - 0.0728 * v.b, -0.1246 * v.r + 1.1329 * v.g - 0.0083 * v.b,
       -0.0182 * v.r - 0.1006 * v.g + 1.1187 * v.b};
  const double e = std::max({v.r, v.g, v.b});
  if (e > 0) {
    // Tone mapping by the largest component, with one scale for all three so the hue holds. An HLG
    // peak of 10 becomes 10 * 1.1 / 11 = 1; a PQ peak of 100 becomes about 1.98 and clamps.
    const double s = (1 + e / 100) / (1 + e);
    v = {v.r * s, v.g * s, v.b * s};
  }
  auto srgb = [&](double c) {
    c = unit(c);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  };
  const double R = srgb(v.r), G = srgb(v.g), B = srgb(v.b);
  // Adding 0.5 before the truncating cast rounds to nearest.
  auto byte = [](double x) { return int(std::clamp(x + 0.5, 0.0, 255.0)); };
  return {byte(255 * (0.299 * R + 0.587 * G + 0.114 * B)),
          byte(255 * (-0.168736 * R - 0.331264 * G + 0.5 * B) + 128),
          byte(255 * (0.5 * R - 0.418688 * G - 0.081312 * B) + 128)};
}

// Strides count bytes, so x is doubled for two-byte samples; memcpy avoids an unaligned or wrongly
// typed read.
int sample10(const DecodedFrame& f, int plane, int x, int y) {
  std::uint16_t v;
  std::memcpy(&v, f.planes[plane] + std::size_t(y) * f.strides[plane] + std::size_t(x) * 2, 2);
  return v;
}

TEST(ColourMedia, HdrPatchesComeOutSdrWithinTwoCodeValues) {
  for (const auto& [fixture, pq] : {std::pair{"patches_pq.h265", true}, std::pair{"patches_hlg.h265", false}}) {
    SCOPED_TRACE(fixture);
    const std::string bytes = rig::read_file(rig::fixture_path(fixture));
    auto decoder = Decoder::open("hevc", {.threads = 1, .skip_loop_filter = true});
    ASSERT_TRUE(decoder.has_value()) << decoder.error();
    auto frame = decoder.value().decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(frame.has_value()) << frame.error();
    const DecodedFrame& f = *frame.value();
    ASSERT_EQ(f.width, 960);
    // The transfer must come from the stream itself, since the container description below is left
    // at its defaults.
    ASSERT_EQ(f.transfer, pq ? 16 : 18);

    BoxScaler scaler = setup_scaler({960, 64, 0, 0, 1, 1}, 480, 32, 2);
    ASSERT_FALSE(convert_frame(scaler, f, 0, 64).has_value());
    std::optional<ColourCache> cache;
    const ColourDescription container{};
    const ColourConverter& converter = colour_setup(cache, scaler, container, 64, nullptr);
    // A filled table shows that the HDR path ran, not the plain matrix.
    ASSERT_FALSE(converter.lut.empty());
    const std::vector<std::uint8_t> out = convert_sums(scaler, converter, nullptr);

    for (int patch = 0; patch < 4; ++patch) {
      SCOPED_TRACE(patch);
      // The centre of a 240-column patch, away from blending at its edges. Expectations start from
      // the decoded samples, so encoder loss does not count against the tolerance.
      const int sx = 240 * patch + 120, sy = 32;
      const auto want = expected(sample10(f, 0, sx, sy), sample10(f, 1, sx / 2, sy / 2), sample10(f, 2, sx / 2, sy / 2), pq);
      // The same point at half scale: source (120, 32) is output column 60, row 16, at three bytes
      // a pixel.
      const std::uint8_t* got = out.data() + (16 * 480 + 60 + 120 * patch) * 3;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2) << "component " << c;
    }
  }
}

}  // namespace
}  // namespace palomerine::thumbs
