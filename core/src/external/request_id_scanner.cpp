// request_id_scanner.cpp: the structure of a JSON line, byte by byte.
#include "core/src/external/request_id_scanner.h"

#include <algorithm>
#include <utility>

#include "base/src/char_class.h"
#include "base/src/json_value.h"
#include "base/src/number_text.h"

namespace palomerine::core::external {
namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void RequestIdScanner::feed(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && place_ != Place::Malformed) {
    // Most of a long answer is text in its data: skipped to its next quote
    // or backslash at once.
    if (in_string_ && !escaped_ && key_matched_ == kNotKey) {
      at = bytes.find_first_of("\"\\", at);
      if (at == std::string_view::npos) return;
    }
    step(bytes[at++]);
  }
}

std::optional<std::uint64_t> RequestIdScanner::request_id() const {
  return place_ == Place::After ? id_ : std::nullopt;
}

void RequestIdScanner::step(char c) {
  switch (place_) {
    case Place::Before:
      if (c == '{') {
        place_ = Place::Inside;
        break;
      }
      if (!is_json_space(c)) place_ = Place::Malformed;
      return;
    case Place::After:
      if (!is_json_space(c)) place_ = Place::Malformed;
      return;
    case Place::Malformed: return;
    case Place::Inside: break;
  }
  if (in_string_) return string_byte(c);
  if (id_value_ != IdValue::None && id_byte(c)) return;
  switch (c) {
    case '"':
      in_string_ = true;
      key_matched_ = depth_ == 1 && expect_key_ ? 0 : kNotKey;
      hex_left_ = 0;
      return;
    case '{':
    case '[':
      // The JSON reader refuses a line that nests deeper.
      if (++depth_ > base::kJsonMaxDepth) place_ = Place::Malformed;
      if (depth_ == 1) expect_key_ = true;
      return;
    case '}':
    case ']':
      if (--depth_ == 0) place_ = Place::After;
      return;
    case ':':
      if (depth_ != 1) return;
      expect_key_ = false;
      if (std::exchange(id_key_, false)) {
        id_value_ = IdValue::Start;
        digit_count_ = 0;
      }
      return;
    case ',':
      if (depth_ == 1) expect_key_ = true;
      return;
    default: return;
  }
}

void RequestIdScanner::string_byte(char c) {
  if (std::exchange(escaped_, false)) return key_byte(c, true);
  if (c == '\\') {
    escaped_ = true;
    return;
  }
  if (c != '"') return key_byte(c, false);
  in_string_ = false;
  id_key_ = key_matched_ == kRequestIdKey.size() && hex_left_ == 0;
  key_matched_ = kNotKey;
}

void RequestIdScanner::key_byte(char c, bool escaped) {
  if (key_matched_ == kNotKey) return;
  if (hex_left_ > 0) {
    const int digit = base::ascii_hex_value(c);
    if (digit < 0) {
      key_matched_ = kNotKey;
      return;
    }
    hex_value_ = hex_value_ * 16 + static_cast<unsigned>(digit);
    if (--hex_left_ == 0) key_unit(hex_value_);
    return;
  }
  if (!escaped) return key_unit(static_cast<unsigned char>(c));
  // "\u0072" is an "r"; the other escapes stand for characters the key has not.
  if (c == 'u') {
    hex_left_ = 4;
    hex_value_ = 0;
  } else {
    key_matched_ = kNotKey;
  }
}

void RequestIdScanner::key_unit(unsigned unit) {
  const bool next = key_matched_ < kRequestIdKey.size() && unit == static_cast<unsigned char>(kRequestIdKey[key_matched_]);
  key_matched_ = next ? key_matched_ + 1 : kNotKey;
}

bool RequestIdScanner::id_byte(char c) {
  if (base::is_ascii_digit(c)) {
    id_value_ = IdValue::Digits;
    if (digit_count_ < kMaxDigits) digits_[digit_count_] = c;
    digit_count_ = std::min(digit_count_ + 1, kMaxDigits + 1);
    return true;
  }
  if (id_value_ == IdValue::Start && is_json_space(c)) return true;
  // A sign, a text, null, an object...; or digits that go on as a fraction
  // or an exponent: no integer, so no id, as the JSON reader reads them.
  const bool integer = id_value_ == IdValue::Digits && c != '.' && c != 'e' && c != 'E';
  id_ = integer ? digits_value() : std::nullopt;
  id_value_ = IdValue::None;
  return false;
}

std::optional<std::uint64_t> RequestIdScanner::digits_value() const {
  // JSON writes no leading zero; more digits than 64 bits hold are a float
  // to the JSON reader.
  if (digit_count_ > kMaxDigits || (digit_count_ > 1 && digits_[0] == '0')) return std::nullopt;
  return base::read_decimal<std::uint64_t>(std::string_view(digits_.data(), digit_count_));
}

}  // namespace palomerine::core::external
