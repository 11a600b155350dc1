// colour.cpp: choosing the colour description, the SDR matrix, the converter
// cache and the conversion of the box sums.
#include "thumbs/src/colour.h"

#include <algorithm>
#include <cmath>

#include "thumbs/src/box_scaler.h"
#include "thumbs/src/pixel_math.h"

namespace palomerine::thumbs {
namespace {

// These are FFmpeg's numbers for the fields of ColourDescription; luma_weights compares against
// further ones as plain literals.
constexpr std::int32_t kRangeFull = 2;
constexpr std::int32_t kTransferPq = 16;
constexpr std::int32_t kTransferHlg = 18;
constexpr std::int32_t kPrimariesBt2020 = 9;
constexpr std::int32_t kMatrixBt2020Ncl = 9;
// Pictures up to this many rows are standard definition: BT.601 when unsaid.
constexpr std::uint64_t kSdMaxRows = 576;

// For matrix, transfer and primaries only. The range must not go through here, because its 2 is
// kRangeFull and only 0 is unknown.
bool unknown(std::int32_t value) { return value == 0 || value == 2; }

// The green weight is not stored; sdr_matrix and decode_hdr derive it as 1 - kr - kb, so the three
// weights add up to 1.
struct LumaWeights {
  float kr, kb;
};
constexpr LumaWeights kBt709{0.2126f, 0.0722f};
constexpr LumaWeights kBt601{0.299f, 0.114f};
constexpr LumaWeights kBt2020{0.2627f, 0.0593f};

// The matrix decides first, then BT.2020 primaries, and the height only when both are silent. With
// matrix 2 and primaries 2, 576 rows give BT.601 and 577 rows give BT.709.
LumaWeights luma_weights(const ColourDescription& d, std::uint64_t pixel_height) {
  switch (d.matrix) {
    case 1: return kBt709;
    case 5:
    case 6: return kBt601;
    case 9:
    case 10: return kBt2020;
  }
  if (d.primaries == kPrimariesBt2020) return kBt2020;
  return pixel_height > kSdMaxRows ? kBt709 : kBt601;
}

// 255 x J x C: normalised YCbCr of the video to JFIF YCbCr.
std::array<float, 9> sdr_matrix(float kr, float kb) {
  const float kg = 1 - kr - kb;
  // C, rows R, G, B; columns Y, Cb, Cr.
  const float c[9] = {1, 0, 2 * (1 - kr),
                      1, -kb * 2 * (1 - kb) / kg, -kr * 2 * (1 - kr) / kg,
                      1, 2 * (1 - kb), 0};
  // J has rows Y, Cb, Cr and columns R, G, B. Its first row sums to 1 and the other two to 0, so a
  // grey input (Cb = Cr = 0) leaves with zero chroma whatever kr and kb are.
  const float j[9] = {0.299f, 0.587f, 0.114f, -0.168736f, -0.331264f, 0.5f, 0.5f, -0.418688f, -0.081312f};
  std::array<float, 9> m{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      m[3 * row + col] = 255 * (j[3 * row] * c[col] + j[3 * row + 1] * c[3 + col] + j[3 * row + 2] * c[6 + col]);
    }
  }
  return m;
}

// Element by element, so a record holding a NaN misses the cache and gets a new converter.
bool same_numbers(const DoviNumbers& a, const DoviNumbers& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;  // a NaN never matches
  }
  return true;
}

// The table is built last because build_lut reads dovi, dovi_numbers and bt2020. full_range still
// matters afterwards: convert_sums scales by it when the record has no curves.
ColourConverter make_dovi_converter(const DoviNumbers& numbers) {
  ColourConverter c;
  c.kr = kBt2020.kr;
  c.kb = kBt2020.kb;
  c.m = sdr_matrix(c.kr, c.kb);
  c.full_range = true;
  c.bt2020 = true;
  c.transfer = TransferKind::Pq;
  c.dovi = true;
  c.dovi_numbers = numbers;
  build_lut(c);
  return c;
}

}  // namespace

// Each field is chosen on its own, so the result can mix both sources: a picture with matrix 9 and
// transfer 2 in a container with transfer 16 gives matrix 9 with transfer 16.
ColourDescription choose_colour_description(const BoxScaler& scaler, const ColourDescription& container) {
  ColourDescription d;
  d.matrix = unknown(scaler.matrix) ? container.matrix : scaler.matrix;
  d.range = scaler.range == 0 ? container.range : scaler.range;
  d.transfer = unknown(scaler.transfer) ? container.transfer : scaler.transfer;
  d.primaries = unknown(scaler.primaries) ? container.primaries : scaler.primaries;
  return d;
}

ColourConverter make_colour_converter(const ColourDescription& d, std::uint64_t pixel_height) {
  ColourConverter c;
  const LumaWeights w = luma_weights(d, pixel_height);
  c.kr = w.kr;
  c.kb = w.kb;
  c.m = sdr_matrix(w.kr, w.kb);
  // An unknown range (0) counts as limited, like every value but 2.
  c.full_range = d.range == kRangeFull;
  c.bt2020 = d.matrix == kMatrixBt2020Ncl || d.primaries == kPrimariesBt2020;
  c.transfer = d.transfer == kTransferPq ? TransferKind::Pq
               : d.transfer == kTransferHlg ? TransferKind::Hlg
                                            : TransferKind::None;
  // SDR leaves the table empty, which is how convert_sums knows to apply the matrix instead.
  if (c.transfer != TransferKind::None) build_lut(c);
  return c;
}

// The reference points into `cache` and holds until the cache is next replaced or reset.
// `pixel_height` is not part of the key, so it counts only when a converter is built.
const ColourConverter& colour_setup(std::optional<ColourCache>& cache, const BoxScaler& scaler,
                                    const ColourDescription& container, std::uint64_t pixel_height,
                                    const DoviRecord* dovi) {
  if (dovi) {
    // get_if gives null when the cache holds the other kind of key, so a change between Dolby
    // Vision and plain pictures replaces the converter. The curves stay out of the key because
    // convert_sums applies them per pixel, outside the table.
    const DoviNumbers* cached = cache ? std::get_if<DoviNumbers>(&cache->key) : nullptr;
    if (!cached || !same_numbers(*cached, dovi->numbers)) {
      cache = ColourCache{dovi->numbers, make_dovi_converter(dovi->numbers)};
    }
    return cache->converter;
  }
  const ColourDescription d = choose_colour_description(scaler, container);
  const ColourDescription* cached = cache ? std::get_if<ColourDescription>(&cache->key) : nullptr;
  if (!cached || !(*cached == d)) cache = ColourCache{d, make_colour_converter(d, pixel_height)};
  return cache->converter;
}

std::vector<std::uint8_t> convert_sums(const BoxScaler& scaler, const ColourConverter& converter,
                                       const DoviRecord* dovi) {
  // The smallest count wins, so no index runs past a plane's sums.
  const std::size_t pixels = std::min({scaler.planes[0].sums.size(), scaler.planes[1].sums.size(),
                                       scaler.planes[2].sums.size(),
                                       std::size_t{scaler.out_width} * scaler.out_height});
  std::vector<std::uint8_t> out(pixels * 3);
  float n2[3];
  // A sum holds n x n samples, and n can differ between planes, so each plane has its own divisor.
  for (int p = 0; p < 3; ++p) n2[p] = static_cast<float>(scaler.planes[p].n * scaler.planes[p].n);
  const float max_code = std::exp2(static_cast<float>(scaler.bit_depth)) - 1;
  // Scales 8-bit code levels to the picture's depth: at 10 bits s is 4, and video black 16 becomes
  // 64.
  const float s = std::exp2(static_cast<float>(scaler.bit_depth - 8));
  const float luma_scale = converter.full_range ? 255.0f : 219.0f;
  const float chroma_scale = converter.full_range ? 255.0f : 224.0f;
  // Limited 10-bit luma with n = 2: white 940 sums to 3760, and 3760 / (4 x 4 x 219) - 16 / 219 =
  // 1; black 64 sums to 256 and gives 0. Neutral chroma 512 sums to 2048, and 2048 / (4 x 4 x 224)
  // - 128 / 224 = 0.
  const float luma_offset = converter.full_range ? 0.0f : 16.0f / 219.0f;
  const float chroma_offset = 128.0f / chroma_scale;
  const bool table = !converter.lut.empty();
  const bool reshape = table && dovi && dovi->curves;
  const auto& m = converter.m;
  for (std::size_t i = 0; i < pixels; ++i) {
    const float sy = static_cast<float>(scaler.planes[0].sums[i]);
    const float scb = static_cast<float>(scaler.planes[1].sums[i]);
    const float scr = static_cast<float>(scaler.planes[2].sums[i]);
    std::uint8_t* px = out.data() + i * 3;
    // The curves take plain code fractions, sum / (n x n x max_code), with no range offset. Their
    // chroma comes back around 0.5, and lut_lookup expects it around 0, hence the subtraction.
    if (reshape) {
      const std::array<float, 3> r = apply_dovi_reshaping(*dovi->curves, sy / (n2[0] * max_code),
                                                          scb / (n2[1] * max_code), scr / (n2[2] * max_code));
      const auto v = lut_lookup(converter.lut, r[0], r[1] - 0.5f, r[2] - 0.5f);
      std::copy(v.begin(), v.end(), px);
      continue;
    }
    const float y = sy / (s * n2[0] * luma_scale) - luma_offset;
    const float cb = scb / (s * n2[1] * chroma_scale) - chroma_offset;
    const float cr = scr / (s * n2[2] * chroma_scale) - chroma_offset;
    if (table) {
      const auto v = lut_lookup(converter.lut, y, cb, cr);
      std::copy(v.begin(), v.end(), px);
      continue;
    }
    // The factor 255 is already in m. Chroma is centred on 0 up to here, so only Cb and Cr get the
    // 128.
    px[0] = to_byte(m[0] * y + m[1] * cb + m[2] * cr);
    px[1] = to_byte(m[3] * y + m[4] * cb + m[5] * cr + 128);
    px[2] = to_byte(m[6] * y + m[7] * cb + m[8] * cr + 128);
  }
  return out;
}

}  // namespace palomerine::thumbs
