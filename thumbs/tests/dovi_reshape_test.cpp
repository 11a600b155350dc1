// dovi_reshape_test.cpp: reshaping curves built from stored pivots and
// coefficients, and applied to single pixels.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "thumbs/src/dovi_curves.h"
#include "thumbs/src/dovi_reshape.h"

namespace palomerine::thumbs {
namespace {

// Checks the curve arithmetic on hand-written mappings, with no RPU bytes involved.
// build_reshaping_curves turns stored pivots and pieces into one component's curve or refuses
// them, and apply_dovi_reshaping runs a pixel through three such curves. Pivots are written as
// differences, as stored, and fixed-point coefficients have 23 fraction bits.
constexpr RpuCoefficientFormat kFixed{false, 23};

// The value is integer + fraction / 2^23.
RpuCoefficient fixed(std::int64_t integer, std::uint32_t fraction = 0) { return {integer, fraction}; }

RpuPiece poly(std::initializer_list<RpuCoefficient> c) { return RpuPiece{false, c, 0, {}, {}}; }

TEST(DoviCurves, PivotsAccumulateAndSaturate) {
  // The differences add up to 0, 256, 512, 1023 and are divided by 1023, the 10-bit maximum: 256 /
  // 1023 is about 0.2502. Pieces without coefficients are accepted.
  auto curve = build_reshaping_curves(10, kFixed, {{0, 256, 256, 511}, {poly({}), poly({}), poly({})}});
  ASSERT_TRUE(curve.has_value());
  EXPECT_FLOAT_EQ(curve->lowest, 0.0f);
  ASSERT_EQ(curve->inner_pivots.size(), 2u);
  EXPECT_NEAR(curve->inner_pivots[0], 0.2502f, 1e-4f);
  EXPECT_NEAR(curve->inner_pivots[1], 0.5005f, 1e-4f);
  EXPECT_FLOAT_EQ(curve->highest, 1.0f);

  // 65000 + 1000 passes 65535 and stops there, so the inner pivot is already 1.0 and adding 70000
  // changes nothing.
  auto saturated = build_reshaping_curves(16, kFixed, {{65000, 1000, 70000}, {poly({}), poly({})}});
  ASSERT_TRUE(saturated.has_value());
  EXPECT_FLOAT_EQ(saturated->inner_pivots[0], 1.0f);
  EXPECT_FLOAT_EQ(saturated->highest, 1.0f);
}

TEST(DoviCurves, CoefficientsFixedOrFloat) {
  // The fraction is added to a negative integer part too: -1 + 0.5 = -0.5.
  EXPECT_FLOAT_EQ(rpu_coefficient_value(fixed(-1, 1u << 22), kFixed), -0.5f);
  EXPECT_FLOAT_EQ(rpu_coefficient_value(fixed(2), kFixed), 2.0f);
  EXPECT_FLOAT_EQ(rpu_coefficient_value({0, std::bit_cast<std::uint32_t>(0.75f)}, {true, 0}), 0.75f);
}

TEST(DoviCurves, WhatGivesNoCurve) {
  // A curve needs at least two pivots, one piece fewer than pivots, at most three polynomial
  // coefficients and an MMR order from 1 to 3.
  const struct {
    const char* name;
    RpuComponentMapping mapping;
  } kCases[] = {
      {"one pivot", {{0}, {poly({})}}},
      {"no pieces", {{0, 1023}, {}}},
      {"fewer pieces than pivots delimit", {{0, 500, 523}, {poly({})}}},
      {"four polynomial coefficients", {{0, 1023}, {poly({fixed(0), fixed(0), fixed(0), fixed(0)})}}},
      {"MMR order 4", {{0, 1023}, {RpuPiece{true, {}, 4, {}, {}}}}},
      {"MMR order 0", {{0, 1023}, {RpuPiece{true, {}, 0, {}, {}}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(build_reshaping_curves(10, kFixed, c.mapping).has_value());
  }
}

TEST(DoviReshaping, PiecesAndClamps) {
  ReshapingCurves curves;
  // Luma: identity below 0.5, a constant 0.75 from the inner pivot on.
  curves.components[0] = *build_reshaping_curves(
      10, kFixed, {{0, 512, 511}, {poly({fixed(0), fixed(1)}), poly({fixed(0, 3u << 21)})}});
  // Cb: an MMR piece of order 1 that returns Cb.
  RpuPiece cb{true, {}, 1, std::vector<RpuCoefficient>(7), fixed(0)};
  // Of the seven terms of order 1, index 1 is the one that multiplies Cb.
  cb.mmr_coefficients[1] = fixed(1);
  curves.components[1] = *build_reshaping_curves(10, kFixed, {{100, 823}, {cb}});
  curves.components[2] = *build_reshaping_curves(10, kFixed, {{0, 1023}, {poly({fixed(0), fixed(1)})}});
  curves.max_mmr_order = 1;

  const float on_pivot = 512.0f / 1023.0f;
  // A value equal to an inner pivot belongs to the upper piece, whose constant is 3 * 2^21 / 2^23
  // = 0.75.
  EXPECT_FLOAT_EQ(apply_dovi_reshaping(curves, on_pivot, 0.5f, 0.5f)[0], 0.75f);
  EXPECT_NEAR(apply_dovi_reshaping(curves, 0.25f, 0.5f, 0.5f)[0], 0.25f, 1e-6f);
  const auto low = apply_dovi_reshaping(curves, 0.25f, 0.05f, 2.0f);
  EXPECT_NEAR(low[1], 100.0f / 1023.0f, 1e-6f);  // Cb clamped to its lowest pivot
  EXPECT_FLOAT_EQ(low[2], 1.0f);                  // the input is clamped to 0..1 first
  // A NaN in Cr counts as 0 before the MMR terms are formed. Otherwise it would spread into Cb
  // even through zero coefficients, since 0 * NaN is NaN.
  EXPECT_NEAR(apply_dovi_reshaping(curves, 0.25f, 0.3f, NAN)[1], 0.3f, 1e-6f);
  EXPECT_FLOAT_EQ(apply_dovi_reshaping(curves, 0.25f, 0.3f, NAN)[2], 0.0f);
}

}  // namespace
}  // namespace palomerine::thumbs
