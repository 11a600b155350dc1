// colour_lut.cpp: the HDR conversion table and its trilinear lookup. All
// arithmetic is single precision.
#include <algorithm>
#include <cmath>

#include "thumbs/src/colour.h"
#include "thumbs/src/pixel_math.h"

namespace palomerine::thumbs {
namespace {

// Linear light in steps of 100 cd/m² until the roll-off in lut_entry.
struct Rgb {
  float r, g, b;
};

// SMPTE ST 2084: a PQ code value in 0..1 to cd/m².
float pq_eotf(float e) {
  // Callers clamp e to 0..1, which keeps p at most 1 and the divisor positive. At e = 1, p and q
  // are both 1 and the result is 10000; a p below 0.8359375 gives 0 rather than a negative base
  // for pow.
  const float p = std::pow(e, 1.0f / 78.84375f);
  const float q = std::max(p - 0.8359375f, 0.0f) / (18.8515625f - 18.6875f * p);
  return std::pow(q, 1.0f / 0.1593017578125f) * 10000.0f;
}

// ARIB STD-B67's inverse OETF, scene light in 0..1.
float hlg_inverse_oetf(float e) {
  // The two branches meet at e = 0.5, where both give about 1/12.
  if (e <= 0.5f) return e * e / 3.0f;
  return (std::exp((e - 0.55991073f) / 0.17883277f) + 0.28466892f) / 12.0f;
}

// Linear RGB of one grid point, 1.0 = 100 cd/m².
Rgb decode_dovi(const ColourConverter& c, float z, float y, float x) {
  // Numbers 0 to 8 are a matrix to PQ-coded LMS, 9 to 11 the offsets taken off first, and 12 to 20
  // the matrix from linear LMS to RGB. The PQ curve has to sit between the two matrices. Chroma
  // arrives here in 0..1, not centred.
  const DoviNumbers& n = c.dovi_numbers;
  const float v[3] = {z - n[9], y - n[10], x - n[11]};
  float lms[3];
  for (int i = 0; i < 3; ++i) {
    lms[i] = pq_eotf(clamp_unit(n[3 * i] * v[0] + n[3 * i + 1] * v[1] + n[3 * i + 2] * v[2]));
  }
  float rgb[3];
  for (int i = 0; i < 3; ++i) {
    rgb[i] = std::max(n[12 + 3 * i] * lms[0] + n[13 + 3 * i] * lms[1] + n[14 + 3 * i] * lms[2], 0.0f) / 100.0f;
  }
  return {rgb[0], rgb[1], rgb[2]};
}

Rgb decode_hdr(const ColourConverter& c, float luma, float cb, float cr) {
  float r = luma + 2 * (1 - c.kr) * cr;
  float b = luma + 2 * (1 - c.kb) * cb;
  // Green is solved from the luma equation, so it needs r and b before they are clamped.
  float g = (luma - c.kr * r - c.kb * b) / (1 - c.kr - c.kb);
  r = clamp_unit(r);
  g = clamp_unit(g);
  b = clamp_unit(b);
  if (c.transfer == TransferKind::Pq) return {pq_eotf(r) / 100.0f, pq_eotf(g) / 100.0f, pq_eotf(b) / 100.0f};
  // Scene light 1.0 becomes 10, which is 1000 cd/m² in this unit.
  r = hlg_inverse_oetf(r) * 10.0f;
  g = hlg_inverse_oetf(g) * 10.0f;
  b = hlg_inverse_oetf(b) * 10.0f;
  // HLG's system gamma for a 1000 cd/m² display.
  const float ys = 0.2627f * r + 0.678f * g + 0.0593f * b;
  // One factor for all three channels keeps their ratios. It is 1 at ys = 10 and about 0.63 at ys
  // = 1.
  const float factor = std::pow(std::max(ys, 0.000001f) / 10.0f, 0.2f);
  return {r * factor, g * factor, b * factor};
}

// The clamp also removes negatives left by the primaries conversion, such as the red of a pure
// BT.2020 green.
float srgb(float c) {
  c = clamp_unit(c);
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// z is luma, y is Cb and x is Cr, each 0 to 32. decode_hdr wants chroma centred on 0, decode_dovi
// does not.
void lut_entry(const ColourConverter& c, int z, int y, int x, std::uint8_t* out) {
  Rgb v = c.dovi ? decode_dovi(c, z / 32.0f, y / 32.0f, x / 32.0f)
                 : decode_hdr(c, z / 32.0f, y / 32.0f - 0.5f, x / 32.0f - 0.5f);
  if (c.bt2020) {
    v = {1.6605f * v.r - 0.5876f * v.g - 0.0728f * v.b, -0.1246f * v.r + 1.1329f * v.g - 0.0083f * v.b,
         -0.0182f * v.r - 0.1006f * v.g + 1.1187f * v.b};
  }
  // Highlights roll off: 1000 cd/m² (E = 10) lands on exactly 1.0.
  float e = 0;
  for (float part : {v.r, v.g, v.b}) {
    if (!std::isnan(part)) e = std::max(e, part);
  }
  if (e > 0) {
    // The largest channel sets one scale for all three. E = 1 gives 1.01 / 2 = 0.505, and E = 10
    // gives 1.1 / 11 = 0.1, so 10 lands on 1. Anything brighter passes 1 and is cut by srgb.
    const float scale = (1 + e / 100) / (1 + e);
    v = {v.r * scale, v.g * scale, v.b * scale};
  }
  const float r = srgb(v.r), g = srgb(v.g), b = srgb(v.b);
  out[0] = to_byte(255 * (0.299f * r + 0.587f * g + 0.114f * b));
  out[1] = to_byte(255 * (-0.168736f * r - 0.331264f * g + 0.5f * b) + 128);
  out[2] = to_byte(255 * (0.5f * r - 0.418688f * g - 0.081312f * b) + 128);
}

}  // namespace

void build_lut(ColourConverter& converter) {
  converter.lut.assign(kLutEntries * 3, 0);
  for (std::size_t i = 0; i < kLutEntries; ++i) {
    // Index 1200 splits into z = 1, y = 3, x = 12, since 1089 + 3 x 33 + 12 = 1200. lut_lookup
    // computes its base with the same layout, so the two must change together.
    const int z = static_cast<int>(i / (kLutSize * kLutSize));
    const int y = static_cast<int>(i / kLutSize % kLutSize);
    const int x = static_cast<int>(i % kLutSize);
    lut_entry(converter, z, y, x, converter.lut.data() + i * 3);
  }
}

std::array<std::uint8_t, 3> lut_lookup(const std::vector<std::uint8_t>& lut, float a, float b, float c) {
  // Input outside the grid takes the value at its edge.
  const float pos[3] = {clamp_unit(a) * 32, clamp_unit(b + 0.5f) * 32, clamp_unit(c + 0.5f) * 32};
  int idx[3];
  float f[3];
  for (int k = 0; k < 3; ++k) {
    // The cell stops at 31 so that its upper neighbour exists: position 32 becomes cell 31 with
    // fraction 1, which reads grid point 32 in full.
    idx[k] = std::min(static_cast<int>(pos[k]), kLutSize - 2);
    f[k] = pos[k] - static_cast<float>(idx[k]);
  }
  const std::size_t base = std::size_t(idx[0]) * kLutSize * kLutSize + std::size_t(idx[1]) * kLutSize + idx[2];
  constexpr std::size_t kRow = kLutSize, kSlab = kLutSize * kLutSize;
  std::array<std::uint8_t, 3> out{};
  for (int ch = 0; ch < 3; ++ch) {
    auto at = [&](std::size_t offset) { return static_cast<float>(lut[(base + offset) * 3 + ch]); };
    auto mix = [](float lo, float hi, float t) { return lo + (hi - lo) * t; };
    const float c00 = mix(at(0), at(1), f[2]);
    const float c01 = mix(at(kRow), at(kRow + 1), f[2]);
    const float c10 = mix(at(kSlab), at(kSlab + 1), f[2]);
    const float c11 = mix(at(kSlab + kRow), at(kSlab + kRow + 1), f[2]);
    // Blends the eight corners of the cell along Cr, then Cb, then luma. The stored bytes are
    // already sRGB-coded JFIF values, so nothing is left to convert.
    out[ch] = to_byte(mix(mix(c00, c01, f[1]), mix(c10, c11, f[1]), f[0]));
  }
  return out;
}

}  // namespace palomerine::thumbs
