// dovi_curves.cpp: pivots and pieces of one component's reshaping curve.
#include "thumbs/src/dovi_curves.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace palomerine::thumbs {
namespace {

// With the piece order and term count below, this matches the fixed array sizes in CurvePiece: 3
// polynomial slots and 3 * 7 = 21 MMR slots.
constexpr std::uint32_t kMaxPolyCoefficients = 3;
constexpr std::uint32_t kMaxMmrOrder = 3;
constexpr std::uint32_t kMmrTerms = 7;

}  // namespace

float rpu_coefficient_value(const RpuCoefficient& c, const RpuCoefficientFormat& format) {
  if (format.ieee_float) return std::bit_cast<float>(c.bits);
  // The scale is 2^-log2_denominator, and the fraction adds upwards even to a negative integer
  // part: integer -1 with bits 4194304 over 2^23 gives -1 + 0.5 = -0.5.
  const float scale = std::ldexp(1.0f, -static_cast<int>(std::min<std::uint32_t>(format.log2_denominator, 63)));
  return static_cast<float>(c.integer) + static_cast<float>(c.bits) * scale;
}

std::optional<ComponentCurve> build_reshaping_curves(std::uint32_t bl_bit_depth, const RpuCoefficientFormat& format,
                                                     const RpuComponentMapping& mapping) {
  const std::size_t n = mapping.pivots.size();
  if (n < 2 || bl_bit_depth == 0 || bl_bit_depth > 16) return std::nullopt;
  if (mapping.pieces.size() < n - 1) return std::nullopt;
  // The depth check above keeps this divisor at 1 or more; 10 bits give 1023.
  const float max_code = static_cast<float>((1u << bl_bit_depth) - 1);
  std::vector<float> pivots;
  pivots.reserve(n);
  std::uint32_t value = 0;
  // Stored increases become absolute positions: 0, 512, 511 at 10 bits accumulate to 0, 512, 1023,
  // which normalise to 0, about 0.5005 and 1.
  for (std::size_t i = 0; i < n; ++i) {
    // Saturating 16-bit accumulation: the pivots never decrease.
    value = i == 0 ? std::min<std::uint32_t>(mapping.pivots[i], 65535)
                   : std::min<std::uint32_t>(value + std::min<std::uint32_t>(mapping.pivots[i], 65535), 65535);
    pivots.push_back(static_cast<float>(value) / max_code);
  }
  ComponentCurve curve;
  curve.lowest = pivots.front();
  curve.highest = pivots.back();
  // Two pivots leave this empty, so the single piece covers the whole range; the check for n < 2
  // keeps the iterator range valid.
  curve.inner_pivots.assign(pivots.begin() + 1, pivots.end() - 1);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const RpuPiece& in = mapping.pieces[k];
    CurvePiece piece;
    if (!in.is_mmr) {
      // The limit keeps the writes inside piece.poly. Coefficients left out stay 0, so a linear
      // piece evaluates as a quadratic with c2 = 0.
      if (in.poly.size() > kMaxPolyCoefficients) return std::nullopt;
      piece.kind = CurvePiece::Kind::Polynomial;
      for (std::size_t i = 0; i < in.poly.size(); ++i) piece.poly[i] = rpu_coefficient_value(in.poly[i], format);
    } else {
      // The order is bounded before it is multiplied, so at most 21 coefficients reach piece.mmr.
      if (in.mmr_order < 1 || in.mmr_order > kMaxMmrOrder || in.mmr_coefficients.size() > in.mmr_order * kMmrTerms) {
        return std::nullopt;
      }
      piece.kind = CurvePiece::Kind::Mmr;
      piece.order = in.mmr_order;
      for (std::size_t i = 0; i < in.mmr_coefficients.size(); ++i) piece.mmr[i] = rpu_coefficient_value(in.mmr_coefficients[i], format);
      piece.constant = rpu_coefficient_value(in.mmr_constant, format);
    }
    curve.pieces.push_back(piece);
  }
  return curve;
}

}  // namespace palomerine::thumbs
