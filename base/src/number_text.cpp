// number_text.cpp: both forms start from std::to_chars, which gives the
// shortest digits that read back exactly, and then lay those digits out.
#include "base/src/number_text.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace palomerine::base {
namespace {

// Scientific form is at most "-d.dddddddddddddddde-308": 24 bytes.
constexpr int kScientificBytes = 32;
// Fixed form can reach "0.", 323 zeros and 17 digits, or 309 integer digits.
constexpr int kFixedBytes = 400;

constexpr int kPositionalMinExponent = -5;
constexpr int kPositionalMaxExponent = 15;

struct Decimal {
  bool negative;
  std::string_view digits;  // significant digits, no point; "0" for zero
  int exponent;             // decimal exponent of the first digit
};

// Splits to_chars' scientific text, "-d.ddde+XX", into its parts. The digits
// are copied into `digits`, which must outlive the result.
Decimal shortest_decimal(double value, char (&buffer)[kScientificBytes], char (&digits)[kScientificBytes]) {
  const auto written = std::to_chars(buffer, buffer + kScientificBytes, value, std::chars_format::scientific);
  // The buffer fits every double; should it not, the text reads as zero.
  const std::string_view text = written.ec == std::errc() ? std::string_view(buffer, written.ptr - buffer) : "0e+00";
  Decimal out{false, {}, 0};
  std::size_t pos = 0;
  if (text[pos] == '-') {
    out.negative = true;
    ++pos;
  }
  std::size_t count = 0;
  while (pos < text.size() && text[pos] != 'e') {
    if (text[pos] != '.') digits[count++] = text[pos];
    ++pos;
  }
  out.digits = std::string_view(digits, count);
  // The exponent always follows with its sign and at least two digits.
  const char* exponent_start = text.data() + pos + 1;
  if (*exponent_start == '+') ++exponent_start;
  std::from_chars(exponent_start, text.data() + text.size(), out.exponent);
  return out;
}

std::string positional(const Decimal& d) {
  std::string out;
  if (d.negative) out += '-';
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return out;
  }
  const auto integer_digits = static_cast<std::size_t>(d.exponent) + 1;
  if (d.digits.size() <= integer_digits) {
    out += d.digits;
    out.append(integer_digits - d.digits.size(), '0');
    out += ".0";
  } else {
    out += d.digits.substr(0, integer_digits);
    out += '.';
    out += d.digits.substr(integer_digits);
  }
  return out;
}

std::string exponential(const Decimal& d) {
  std::string out;
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  out += integer_text(std::abs(d.exponent));
  return out;
}

}  // namespace

std::string json_number_text(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[kScientificBytes];
  char digits[kScientificBytes];
  const Decimal d = shortest_decimal(value, buffer, digits);
  if (d.exponent >= kPositionalMinExponent && d.exponent <= kPositionalMaxExponent) return positional(d);
  return exponential(d);
}

std::string plain_number_text(double value) {
  if (!std::isfinite(value)) return "0";
  char buffer[kFixedBytes];
  const auto written = std::to_chars(buffer, buffer + kFixedBytes, value, std::chars_format::fixed);
  if (written.ec != std::errc()) return "0";  // cannot happen: the buffer fits every double
  return std::string(buffer, written.ptr);
}

std::string fixed_number_text(double value, int decimals) {
  char buffer[kFixedBytes];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

}  // namespace palomerine::base
