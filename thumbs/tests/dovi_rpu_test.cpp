// dovi_rpu_test.cpp: RPUs made by the test writer, read back: the numbers, the
// carrying over between records, and every way an RPU is refused.
#include "thumbs/src/dovi_rpu.h"

#include <gtest/gtest.h>

#include "thumbs/tests/rpu_writer.h"

namespace palomerine::thumbs {
namespace {

using testing::TestPiece;
using testing::TestRpu;
using testing::write_rpu;

// An Annex B keyframe stand-in: a slice-like unit, then the given units.
std::vector<std::uint8_t> keyframe_with(std::initializer_list<std::vector<std::uint8_t>> units) {
  // The leading unit is no RPU, so read_rpu has to walk past it to find the ones appended below.
  std::vector<std::uint8_t> out{0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x10};
  for (const auto& unit : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

TEST(DoviRpu, IdentityDisplayDataGivesTheFixedMatrix) {
  const auto parsed = parse_dovi_rpu(write_rpu(TestRpu::identity()));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->bl_bit_depth, 10u);
  ASSERT_TRUE(parsed->mapping.has_value());
  // The parser keeps pivots as stored differences; with a first pivot of 0 the second equals its
  // absolute value, 1023.
  EXPECT_EQ((*parsed->mapping)[1].pivots, (std::vector<std::uint32_t>{0, 1023}));
  const auto record = read_rpu(keyframe_with({write_rpu(TestRpu::identity())}), nullptr);
  ASSERT_TRUE(record.has_value());
  // Nine numbers of the YCC to RGB matrix, three offsets, then nine of the last matrix. With
  // identity display data the last nine are the fixed matrix alone.
  const float expected[21] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3.0644188f, -2.1659768f, 0.10155818f,
                              -0.65612108f, 1.7855412f, -0.12943749f, 0.017363209f, -0.047251541f, 1.0300425f};
  for (int i = 0; i < 21; ++i) EXPECT_FLOAT_EQ(record->numbers[i], expected[i]) << i;
  // The identity curves pass a pixel through.
  const auto out = apply_dovi_reshaping(*record->curves, 0.25f, 0.5f, 0.75f);
  EXPECT_NEAR(out[0], 0.25f, 1e-6f);
  EXPECT_NEAR(out[2], 0.75f, 1e-6f);
}

TEST(DoviRpu, WhatAnRpuLeavesOutIsCarriedOver) {
  const auto first = read_rpu(keyframe_with({write_rpu(TestRpu::identity())}), nullptr);
  ASSERT_TRUE(first.has_value());

  TestRpu reuse = TestRpu::identity();
  reuse.use_previous = true;
  // Matrix entries have 13 fraction bits, so 4096 / 8192 = 0.5. The changed entry shows that the
  // display data comes from this RPU while the curves come from the previous record.
  reuse.ycc_to_rgb[0] = 4096;
  const auto second = read_rpu(keyframe_with({write_rpu(reuse)}), &*first);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->curves, first->curves);  // the very same curves
  EXPECT_FLOAT_EQ(second->numbers[0], 0.5f);
  // Reusing a mapping with no record yet gives nothing.
  EXPECT_FALSE(read_rpu(keyframe_with({write_rpu(reuse)}), nullptr).has_value());

  TestRpu no_display = TestRpu::identity();
  no_display.display = false;
  // The previous record is the second one, so the 0.5 expected below can only have been carried
  // over from there; the first record has 1.
  const auto third = read_rpu(keyframe_with({write_rpu(no_display)}), &*second);
  ASSERT_TRUE(third.has_value());
  // The curves are held by pointer: this RPU brings its own mapping, so a new object is built
  // although its contents match the first one.
  EXPECT_NE(third->curves, first->curves);
  EXPECT_FLOAT_EQ(third->numbers[0], 0.5f);
  EXPECT_FALSE(read_rpu(keyframe_with({write_rpu(no_display)}), nullptr).has_value());

  // Of two RPU units the first counts; none at all keeps the record.
  TestRpu half = TestRpu::identity();
  // 2048 / 8192 = 0.25, while the identity unit placed second would give 1.
  half.ycc_to_rgb[0] = 2048;
  const auto two = read_rpu(keyframe_with({write_rpu(half), write_rpu(TestRpu::identity())}), nullptr);
  ASSERT_TRUE(two.has_value());
  EXPECT_FLOAT_EQ(two->numbers[0], 0.25f);
  // Without an RPU the result is empty even though a previous record is passed in; keeping that
  // record is left to the caller.
  EXPECT_FALSE(read_rpu(keyframe_with({}), &*first).has_value());
}

TEST(DoviRpu, RefusedRpus) {
  // Starts each case from the identity RPU, so that what the case changes is the reason for the
  // refusal.
  auto with = [](auto change) {
    TestRpu rpu = TestRpu::identity();
    change(rpu);
    return rpu;
  };
  const struct {
    const char* name;
    TestRpu rpu;
  } kCases[] = {
      {"bad CRC", with([](TestRpu& r) { r.corrupt_crc = true; })},
      {"rpu_type 3", with([](TestRpu& r) { r.rpu_type = 3; })},
      {"residual layer", with([](TestRpu& r) { r.disable_residual = false; })},
      {"ten pivots", with([](TestRpu& r) {
         r.pivots[0] = std::vector<std::uint32_t>(10, 100);
         // Nine pieces go with ten pivots, so the piece count fits and the number of pivots is
         // what gets refused.
         r.pieces[0] = std::vector<TestPiece>(9, r.pieces[0][0]);
       })},
      {"polynomial order 3", with([](TestRpu& r) { r.pieces[1][0] = TestPiece{false, 3, false, std::vector<testing::TestCoefficient>(4), {}}; })},
      {"linear interpolation", with([](TestRpu& r) { r.pieces[2][0].linear_interp = true; })},
      {"MMR order 4", with([](TestRpu& r) { r.pieces[0][0] = TestPiece{true, 4, false, std::vector<testing::TestCoefficient>(28), {}}; })},
      {"log2 denominator 12", with([](TestRpu& r) { r.log2_denominator = 12; })},
      {"base layer of 17 bits", with([](TestRpu& r) { r.bl_bit_depth = 17; })},
  };
  // A valid previous record is passed to each case below, to show that a refused RPU gives nothing
  // and does not fall back to the record.
  const auto good = read_rpu(keyframe_with({write_rpu(TestRpu::identity())}), nullptr);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> nal = write_rpu(c.rpu);
    EXPECT_FALSE(parse_dovi_rpu(nal).has_value());
    EXPECT_FALSE(read_rpu(keyframe_with({nal}), &*good).has_value());
  }
}

TEST(DoviRpu, EveryTruncationIsRefused) {
  TestRpu rich = TestRpu::identity();
  // An order 3 MMR piece makes a longer unit, so cuts also fall inside its 21 coefficients and its
  // constant.
  rich.pieces[0] = {TestPiece{true, 3, false, std::vector<testing::TestCoefficient>(21, {1, 5}), {0, 7}}};
  for (const TestRpu& rpu : {TestRpu::identity(), rich}) {
    const std::vector<std::uint8_t> nal = write_rpu(rpu);
    // The whole unit must parse first, or the refusals below would prove nothing about length.
    ASSERT_TRUE(parse_dovi_rpu(nal).has_value());
    // Runs from the empty unit up to one that lacks just its last byte.
    for (std::size_t n = 0; n < nal.size(); ++n) {
      EXPECT_FALSE(parse_dovi_rpu(std::span(nal.data(), n)).has_value()) << n;
    }
  }
}

TEST(DoviRpu, FloatCoefficientsAndMmrPieces) {
  TestRpu rpu = TestRpu::identity();
  rpu.float_coefficients = true;
  const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
  // In float mode the bits hold the whole number as an IEEE pattern and the integer part stays 0.
  // Coefficients 0 and 1 make each curve the identity.
  for (int c = 0; c < 3; ++c) rpu.pieces[c][0].coefficients = {{0, 0}, {0, one}};
  // Order 2 takes 14 coefficients; all but the one set below stay zero.
  TestPiece mmr{true, 2, false, std::vector<testing::TestCoefficient>(14), {0, std::bit_cast<std::uint32_t>(0.125f)}};
  mmr.coefficients[1] = {0, one};  // Cb
  rpu.pieces[1][0] = mmr;
  const auto record = read_rpu(keyframe_with({write_rpu(rpu)}), nullptr);
  ASSERT_TRUE(record.has_value());
  // The highest order over the three components; the other two have polynomials.
  EXPECT_EQ(record->curves->max_mmr_order, 2u);
  const auto out = apply_dovi_reshaping(*record->curves, 0.5f, 0.25f, 0.5f);
  EXPECT_NEAR(out[0], 0.5f, 1e-6f);
  // The constant plus one times Cb: 0.125 + 0.25 = 0.375.
  EXPECT_NEAR(out[1], 0.375f, 1e-6f);
}

}  // namespace
}  // namespace palomerine::thumbs
