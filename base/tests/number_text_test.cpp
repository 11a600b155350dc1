/*
 * Checks the conversions between numbers and decimal text in both directions. Doubles are written
 * in a JSON form, which switches to an exponent for very large and very small values, and in a
 * plain form without exponents; tables fix the exact texts, and random doubles are read back to
 * show that no bit is lost. Whole numbers are written from several integer types and read by a
 * strict digit reader with an upper bound. The random tests use fixed seeds, so a failure repeats
 * on the next run.
 */
#include "base/src/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

namespace palomerine::base {
namespace {

using Limits = std::numeric_limits<double>;

struct Case {
  double value;
  const char* text;
};

// JSON text keeps a mark of being a double, so 12 becomes "12.0". Decimal exponents from -5 to 15
// are written positionally and others with an exponent, which has a sign in both directions: 1e15
// gives sixteen digits and ".0", 1e16 gives "1e+16". JSON has no NaN or infinity, hence null.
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

// The plain form differs from JSON in three ways: whole values carry no ".0", no exponent appears
// however long the digits get, and NaN and the infinities become "0" instead of null. Negative
// zero keeps its sign in both forms.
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
  // Limits::digits is a plain int, the 53 significant bits of a double.
  EXPECT_EQ(integer_text(Limits::digits), "53");
  // The smallest int64 has no positive counterpart in its type, so a writer that simply negated it
  // first would overflow.
  EXPECT_EQ(integer_text(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(integer_text(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
// After a failure it still returns a value for the caller to compare.
double read_back(const std::string& text) {
  // Starts as NaN so that a failed parse does not leave a plausible number such as 0 behind.
  double out = Limits::quiet_NaN();
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  EXPECT_EQ(result.ec, std::errc()) << text;
  // Parsing must use up the whole text; from_chars alone would accept "1.5x" and stop at the x.
  EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
  return out;
}

// Random bit patterns cover every exponent, subnormals and both signs.
TEST(NumberText, JsonReadsBackToTheSameBits) {
  std::mt19937_64 random(20240611);
  int checked = 0;
  while (checked < 100'000) {
    const double value = std::bit_cast<double>(random());
    // Patterns with all exponent bits set are NaN or infinity. They are not counted, so the loop
    // still checks 100,000 finite values.
    if (!std::isfinite(value)) continue;
    ++checked;
    const std::string text = json_number_text(value);
    ASSERT_EQ(std::bit_cast<uint64_t>(read_back(text)), std::bit_cast<uint64_t>(value)) << text;
    // Always a point or an exponent, so a reader never takes it for an integer.
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
  }
  // Random bits are very unlikely to produce these four, so they are named.
  for (const double value : {0.0, -0.0, Limits::max(), -Limits::denorm_min()}) {
    EXPECT_EQ(std::bit_cast<uint64_t>(read_back(json_number_text(value))), std::bit_cast<uint64_t>(value));
  }
}

// Magnitudes from about 1e-12 to 1e12, where plain text stays short.
TEST(NumberText, PlainReadsBackToTheSameBits) {
  std::mt19937_64 random(987654321);
  for (int i = 0; i < 100'000; ++i) {
    // The biased exponent runs from 983 to 1063, that is 2^-40 to 2^40. Full-range values would
    // give plain texts of hundreds of digits.
    const uint64_t exponent = 1023 - 40 + random() % 81;
    // The mask keeps the sign bit and the 52 fraction bits and clears the 11 exponent bits, which
    // are then filled with the chosen exponent.
    const uint64_t bits = (random() & 0x800F'FFFF'FFFF'FFFFull) | (exponent << 52);
    const double value = std::bit_cast<double>(bits);
    const std::string text = plain_number_text(value);
    ASSERT_EQ(std::bit_cast<uint64_t>(read_back(text)), bits) << text;
    ASSERT_EQ(text.find('e'), std::string::npos) << text;
    // A point must appear exactly when the value has a fraction: 12.5 needs one, 12 must not have
    // one.
    ASSERT_EQ(text.find('.') == std::string::npos, std::trunc(value) == value) << text;
  }
  // The long texts left out of the loop: the largest double alone takes 309 digits.
  for (const double value : {Limits::max(), Limits::denorm_min(), -Limits::min()}) {
    const std::string text = plain_number_text(value);
    EXPECT_EQ(std::bit_cast<uint64_t>(read_back(text)), std::bit_cast<uint64_t>(value));
    EXPECT_EQ(text.find('e'), std::string::npos);
  }
}

// One rule for every reader of whole numbers: digits only, at least one,
// leading zeros allowed, "+" only where the caller allows it, "-" never, and
// the type's bound checked digit by digit however long the text.
TEST(NumberText, ReadsDecimals) {
  constexpr auto kPlus = PlusSign::Allowed;
  // Three readings per text: uint64 without a plus, uint64 with it, and uint16 with it. Only "+80"
  // separates the first two, and values above 65535 separate the last.
  const struct {
    const char* text;
    std::optional<uint64_t> u64;
    std::optional<uint64_t> u64_plus;
    std::optional<uint16_t> u16_plus;
  } kCases[] = {
      {"0", 0, 0, 0},
      {"65535", 65535, 65535, 65535},
      {"65536", 65536, 65536, std::nullopt},
      {"000000000000000000000000065535", 65535, 65535, 65535},
      {"+80", std::nullopt, 80, 80},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999999", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt, std::nullopt},
      {"++1", std::nullopt, std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt, std::nullopt},
      {"-0", std::nullopt, std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
      {"\xD9\xA3", std::nullopt, std::nullopt, std::nullopt},  // an Arabic-Indic three
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_decimal<uint64_t>(c.text), c.u64);
    EXPECT_EQ(read_decimal<uint64_t>(c.text, kPlus), c.u64_plus);
    EXPECT_EQ(read_decimal<uint16_t>(c.text, kPlus), c.u16_plus);
  }
  // A signed type's bound is its largest positive value.
  EXPECT_EQ(read_decimal<int32_t>("2147483647"), INT32_MAX);
  EXPECT_EQ(read_decimal<int32_t>("2147483648"), std::nullopt);
  // 127 is the last int8 value that fits, and the result keeps the requested type. 128 below is
  // refused rather than wrapped to -128.
  EXPECT_EQ(read_decimal<int8_t>("+127", kPlus), int8_t{127});
  EXPECT_EQ(read_decimal<int8_t>("128"), std::nullopt);
  // Any bound, down to 0.
  EXPECT_EQ(read_decimal_up_to("16", 16, kPlus), 16u);
  EXPECT_EQ(read_decimal_up_to("17", 16, kPlus), std::nullopt);
  // With a bound of 0, any run of zeros still reads as 0, so neither the length nor the leading
  // zeros cause a refusal; the first nonzero digit does.
  EXPECT_EQ(read_decimal_up_to("000", 0, PlusSign::Refused), 0u);
  EXPECT_EQ(read_decimal_up_to("1", 0, PlusSign::Refused), std::nullopt);
}

}  // namespace
}  // namespace palomerine::base
