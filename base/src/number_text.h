// number_text.h: numbers as text, the same in every locale (GTK sets the
// process locale, so the printf family would write "1,5" in some of them),
// and whole numbers read back from decimal text. Pure functions; any thread.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/char_class.h"

namespace palomerine::base {

// The number form of our JSON: the shortest decimal that reads back as the
// same double. Positional when the exponent of the first significant digit is
// in -5..15, always with a point and a digit after it ("1500.0", "0.0",
// "0.00001"); otherwise an exponent with its sign ("1e+16", "1.5e+16",
// "1e-6"). Negative values, negative zero too, start with "-". NaN and the
// infinities are "null".
std::string json_number_text(double value);

// The shortest decimal that reads back as the same double, never with an
// exponent and without a fractional part when integral ("12", "12.5", "-0").
// NaN and the infinities have no such form and are written "0".
std::string plain_number_text(double value);

// Exactly `decimals` digits after the point, rounded to the nearest from the
// double's exact value, a tie going to the even digit ("1.995", "90.500").
// NaN and the infinities keep to_chars' texts ("nan", "inf", "-inf").
std::string fixed_number_text(double value, int decimals);

// Decimal digits, with "-" for negative values.
template <std::integral I>
  requires(!std::same_as<I, bool>)
std::string integer_text(I value) {
  char buffer[24];  // 20 digits of a 64-bit value and a sign
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Whether a decimal text may start with one "+"; a "-" is never taken.
enum class PlusSign { Refused, Allowed };

// The value of a text of decimal digits: at least one, leading zeros allowed,
// none when another byte is there or the value passes `max`. The bound is
// checked at each digit, so no run of digits can overflow.
constexpr std::optional<std::uint64_t> read_decimal_up_to(std::string_view text, std::uint64_t max, PlusSign plus) {
  if (plus == PlusSign::Allowed && text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (digit > max || value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// read_decimal_up_to with the largest value of I as the bound.
template <std::integral I>
  requires(!std::same_as<I, bool>)
constexpr std::optional<I> read_decimal(std::string_view text, PlusSign plus = PlusSign::Refused) {
  const auto value = read_decimal_up_to(text, static_cast<std::uint64_t>(std::numeric_limits<I>::max()), plus);
  if (!value) return std::nullopt;
  return static_cast<I>(*value);
}

}  // namespace palomerine::base
