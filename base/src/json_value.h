// json_value.h: `JsonValue`, one JSON value as the strict reader (json_reader.h)
// found it in outside text, owned and plain. Record readers (json_decode.h)
// turn it into typed records.
//
// Numbers keep the kind they were written in: a non-negative integer is
// Unsigned, a negative one Signed, and a number with a fraction or an exponent,
// an integer too large for 64 bits and "-0" are Float. Objects keep every
// member in text order, a key given twice included, so that each record reader
// can decide what a repeated key means. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace palomerine::base {

// The levels of arrays and objects that the reader takes unless told
// otherwise (json_reader.h), and that a `JsonValue` is written to
// (json_encode.h): a deeper value is written as null.
inline constexpr std::size_t kJsonMaxDepth = 128;

struct JsonMember;

struct JsonValue {
  // The order of the kinds is the order of the alternatives of `value`.
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  using Array = std::vector<JsonValue>;
  using Object = std::vector<JsonMember>;
  using Value =
      std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

  JsonValue() = default;
  template <class T>
    requires std::is_constructible_v<Value, T&&>
  JsonValue(T&& v) : value(std::forward<T>(v)) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  // The alternative of kind K, or null when the value is of another kind.
  const bool* as_bool() const { return std::get_if<bool>(&value); }
  const std::string* as_string() const { return std::get_if<std::string>(&value); }
  const Array* as_array() const { return std::get_if<Array>(&value); }
  const Object* as_object() const { return std::get_if<Object>(&value); }

  Value value;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// The lenient lookup of records read leniently (libmpv's values, the answers
// of the video site and the chat client, a request's type for the log): the
// member `key` of an object, or null when `value` is no object or has none. A
// key given twice counts with its last value, as a map that takes the members
// in order keeps it.
inline const JsonValue* json_member(const JsonValue& value, std::string_view key) {
  const JsonValue::Object* members = value.as_object();
  if (!members) return nullptr;
  const JsonValue* found = nullptr;
  for (const JsonMember& member : *members) {
    if (member.key == key) found = &member.value;
  }
  return found;
}

// True when `value` is there and is the string `text`, byte for byte.
inline bool json_text_is(const JsonValue* value, std::string_view text) {
  return value && value->as_string() && *value->as_string() == text;
}

}  // namespace palomerine::base
