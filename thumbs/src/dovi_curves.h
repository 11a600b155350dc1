// dovi_curves.h: building the reshaping curves of one colour component from
// the mapping a Dolby Vision RPU carries: its pivots and, per piece, the
// polynomial or MMR coefficients as stored. Render thread; pure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "thumbs/src/dovi_reshape.h"

namespace palomerine::thumbs {

// A coefficient as the RPU stores it: fixed point (signed integer part and
// unsigned fraction over 2^log2 denominator), or the 32 bits of an IEEE
// single-precision number.
struct RpuCoefficient {
  std::int64_t integer = 0;
  std::uint32_t bits = 0;  // the fraction, or the float's bits
};

struct RpuPiece {
  bool is_mmr = false;
  std::vector<RpuCoefficient> poly;              // c0 first, at most three
  std::uint32_t mmr_order = 0;                   // 1 to 3
  std::vector<RpuCoefficient> mmr_coefficients;  // 7 per order, order 1 first
  RpuCoefficient mmr_constant;
};

struct RpuComponentMapping {
  // The first pivot as a value, every further one as an increase.
  std::vector<std::uint32_t> pivots;
  std::vector<RpuPiece> pieces;
};

struct RpuCoefficientFormat {
  bool ieee_float = false;         // the RPU's coefficient data type is 1
  std::uint32_t log2_denominator = 0;
};

// The curve of one component, or none: fewer than two pivots, no pieces, or
// fewer pieces than the pivots delimit, or a piece with more coefficients
// than its kind allows.
std::optional<ComponentCurve> build_reshaping_curves(std::uint32_t bl_bit_depth, const RpuCoefficientFormat& format,
                                                     const RpuComponentMapping& mapping);

// The value of a stored coefficient.
float rpu_coefficient_value(const RpuCoefficient& coefficient, const RpuCoefficientFormat& format);

}  // namespace palomerine::thumbs
