// json_errors.cpp: the fault texts of the record readers.
#include "base/src/json_errors.h"

#include "base/src/char_class.h"
#include "base/src/number_text.h"

namespace palomerine::base {
namespace {

// Builds fault texts by plain concatenation, without parsing or keeping state. The type and value
// faults first turn the offending JSON value into a short description, which gives scalars with
// their content but arrays and objects by kind alone. Strings in that description pass through the
// escaper, while keys, variant names and expectations are inserted unchanged between the fixed
// words.
constexpr char kHexDigits[] = "0123456789abcdef";

std::string backquoted(std::string_view text) {
  std::string out = "`";
  out += text;
  out += '`';
  return out;
}

// What a value is, as the texts below name it: "null", "boolean `true`",
// "integer `5`", "integer `-5`", "floating point `2.0`", "string \"text\""
// (quotes, backslashes and control characters escaped), "sequence", "map".
std::string json_found_text(const JsonValue& value) {
  // The kind must agree with the alternative held in the variant, since std::get throws
  // std::bad_variant_access on a mismatch.
  switch (value.kind()) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return std::get<bool>(value.value) ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::Unsigned: return "integer " + backquoted(integer_text(std::get<std::uint64_t>(value.value)));
    case JsonValue::Kind::Signed: return "integer " + backquoted(integer_text(std::get<std::int64_t>(value.value)));
    case JsonValue::Kind::Float: return "floating point " + backquoted(json_number_text(std::get<double>(value.value)));
    case JsonValue::Kind::String: return "string " + quoted_text(std::get<std::string>(value.value));
    case JsonValue::Kind::Array: return "sequence";
    case JsonValue::Kind::Object: return "map";
  }
  // Reached only if the kind matches no case above, so that every path returns a text.
  return "map";
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so that the shift and mask below give indexes from 0 to 15 even where char is
    // signed.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (is_ascii_control(c)) {
          out += "\\u{";
          if (byte >= 0x10) out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0xF];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}


std::string json_invalid_type(const JsonValue& value, std::string_view expected) {
  return "invalid type: " + json_found_text(value) + ", expected " + std::string(expected);
}

std::string json_invalid_value(const JsonValue& value, std::string_view expected) {
  return "invalid value: " + json_found_text(value) + ", expected " + std::string(expected);
}

std::string json_invalid_length(std::size_t count, std::string_view expected) {
  return "invalid length " + integer_text(count) + ", expected " + std::string(expected);
}

std::string json_missing_field(std::string_view key) { return "missing field " + backquoted(key); }

std::string json_duplicate_field(std::string_view key) { return "duplicate field " + backquoted(key); }

std::string json_unknown_variant(std::string_view text, std::span<const std::string_view> names) {
  std::string out = "unknown variant " + backquoted(text) + ", ";
  if (names.empty()) return out + "there are no variants";
  out += "expected ";
  if (names.size() == 2) return out + backquoted(names[0]) + " or " + backquoted(names[1]);
  // A single name skips this and the two-name case, so the loop yields "expected `a`"; three names
  // yield "expected one of `a`, `b`, `c`".
  if (names.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += backquoted(names[i]);
  }
  return out;
}

}  // namespace palomerine::base
