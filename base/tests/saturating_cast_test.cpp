#include "base/src/saturating_cast.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace palomerine::base {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

TEST(SaturatingCast, DoublesCutTowardZeroWithinTheRange) {
  const struct {
    double value;
    std::int64_t i64;
    std::uint64_t u64;
    std::int32_t i32;
  } kCases[] = {
      {0.0, 0, 0, 0},
      {-0.0, 0, 0, 0},
      {kNan, 0, 0, 0},
      {1.9, 1, 1, 1},
      {-1.9, -1, 0, -1},
      {-0.5, 0, 0, 0},
      {kInf, kI64Max, kU64Max, INT32_MAX},
      {-kInf, kI64Min, 0, INT32_MIN},
      // The largest doubles below 2^31, 2^63 and 2^64 convert as they are.
      {2147483647.5, 2147483647, 2147483647, INT32_MAX},
      {std::nextafter(kTwo63, 0.0), kI64Max - 1023, 9223372036854774784u, INT32_MAX},
      {std::nextafter(kTwo64, 0.0), kI64Max, 18446744073709549568u, INT32_MAX},
      // The first doubles beyond each range saturate.
      {2147483648.0, 2147483648, 2147483648u, INT32_MAX},
      {-2147483649.0, -2147483649, 0, INT32_MIN},
      {kTwo63, kI64Max, 9223372036854775808u, INT32_MAX},
      {-kTwo63, kI64Min, 0, INT32_MIN},
      {-kTwo63 * 2, kI64Min, 0, INT32_MIN},
      {kTwo64, kI64Max, kU64Max, INT32_MAX},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(saturating_cast<std::int64_t>(c.value), c.i64);
    EXPECT_EQ(saturating_cast<std::uint64_t>(c.value), c.u64);
    EXPECT_EQ(saturating_cast<std::int32_t>(c.value), c.i32);
  }
}

TEST(SaturatingCast, IntegersKeepTheirValueOrTakeTheNearestEnd) {
  EXPECT_EQ(saturating_cast<std::int32_t>(std::uint64_t{7}), 7);
  EXPECT_EQ(saturating_cast<std::int32_t>(kU64Max), INT32_MAX);
  EXPECT_EQ(saturating_cast<std::int32_t>(kI64Min), INT32_MIN);
  EXPECT_EQ(saturating_cast<std::uint32_t>(std::int64_t{-1}), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(kI64Max), static_cast<std::uint64_t>(kI64Max));
  EXPECT_EQ(saturating_cast<std::int64_t>(kU64Max), kI64Max);
  EXPECT_EQ(saturating_cast<long>(std::uint64_t{1} << 40), 1L << 40);
}

}  // namespace
}  // namespace palomerine::base
