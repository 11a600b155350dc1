#include "base/src/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace palomerine::base {
namespace {

using Limits = std::numeric_limits<double>;

struct Case {
  double value;
  const char* text;
};

TEST(NumberText, JsonNumbers) {
  const Case kCases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {12.0, "12.0"},
      {1500.0, "1500.0"},
      {-2.5, "-2.5"},
      {0.25, "0.25"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      // Exponent -5 is the last one written positionally.
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {-0.00009, "-0.00009"},
      {0.000009, "9e-6"},
      {1e-6, "1e-6"},
      {9.99e-6, "9.99e-6"},
      {-1.25e-7, "-1.25e-7"},
      // Exponent 15 is the last one written positionally.
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {9007199254740991.0, "9007199254740991.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {-2e20, "-2e+20"},
      {1e100, "1e+100"},
      {Limits::max(), "1.7976931348623157e+308"},
      {Limits::min(), "2.2250738585072014e-308"},
      {Limits::denorm_min(), "5e-324"},
      {Limits::quiet_NaN(), "null"},
      {Limits::infinity(), "null"},
      {-Limits::infinity(), "null"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_number_text(c.value), c.text);
  }
}

TEST(NumberText, PlainNumbers) {
  const Case kCases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {12.0, "12"},
      {12.5, "12.5"},
      {-3.0, "-3"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {1e-7, "0.0000001"},
      {1.5e-5, "0.000015"},
      {1e21, "1000000000000000000000"},
      {1e22, "10000000000000000000000"},
      {Limits::quiet_NaN(), "0"},
      {Limits::infinity(), "0"},
      {-Limits::infinity(), "0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(plain_number_text(c.value), c.text);
  }
}

TEST(NumberText, Integers) {
  EXPECT_EQ(integer_text(0), "0");
  EXPECT_EQ(integer_text(-1), "-1");
  EXPECT_EQ(integer_text(uint16_t{65535}), "65535");
  EXPECT_EQ(integer_text(Limits::digits), "53");
  EXPECT_EQ(integer_text(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(integer_text(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

double read_back(const std::string& text) {
  double out = Limits::quiet_NaN();
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  EXPECT_EQ(result.ec, std::errc()) << text;
  EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
  return out;
}

// Random bit patterns cover every exponent, subnormals and both signs.
TEST(NumberText, JsonReadsBackToTheSameBits) {
  std::mt19937_64 random(20240611);
  int checked = 0;
  while (checked < 100'000) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    ++checked;
    const std::string text = json_number_text(value);
    ASSERT_EQ(std::bit_cast<uint64_t>(read_back(text)), std::bit_cast<uint64_t>(value)) << text;
    // Always a point or an exponent, so a reader never takes it for an integer.
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
  }
  for (const double value : {0.0, -0.0, Limits::max(), -Limits::denorm_min()}) {
    EXPECT_EQ(std::bit_cast<uint64_t>(read_back(json_number_text(value))), std::bit_cast<uint64_t>(value));
  }
}

// Magnitudes from about 1e-12 to 1e12, where plain text stays short.
TEST(NumberText, PlainReadsBackToTheSameBits) {
  std::mt19937_64 random(987654321);
  for (int i = 0; i < 100'000; ++i) {
    const uint64_t exponent = 1023 - 40 + random() % 81;
    const uint64_t bits = (random() & 0x800F'FFFF'FFFF'FFFFull) | (exponent << 52);
    const double value = std::bit_cast<double>(bits);
    const std::string text = plain_number_text(value);
    ASSERT_EQ(std::bit_cast<uint64_t>(read_back(text)), bits) << text;
    ASSERT_EQ(text.find('e'), std::string::npos) << text;
    ASSERT_EQ(text.find('.') == std::string::npos, std::trunc(value) == value) << text;
  }
  for (const double value : {Limits::max(), Limits::denorm_min(), -Limits::min()}) {
    const std::string text = plain_number_text(value);
    EXPECT_EQ(std::bit_cast<uint64_t>(read_back(text)), std::bit_cast<uint64_t>(value));
    EXPECT_EQ(text.find('e'), std::string::npos);
  }
}

}  // namespace
}  // namespace palomerine::base
