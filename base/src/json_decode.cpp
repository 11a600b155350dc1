// json_decode.cpp: the readers of plain values and the enumeration rule.
#include "base/src/json_decode.h"

#include <limits>

#include "base/src/number_text.h"

namespace palomerine::base {
namespace {

// An integer of at most `max`, or the fault naming `type` ("u8").
Failure unsigned_at_most(const JsonValue& value, std::uint64_t max, std::string_view type, std::uint64_t& out) {
  switch (value.kind()) {
    case JsonValue::Kind::Unsigned: {
      const std::uint64_t number = std::get<std::uint64_t>(value.value);
      // The limit itself is accepted: for "u8", 255 passes and 256 is an invalid value. `out` is
      // written only on success.
      if (number > max) return json_invalid_value(value, type);
      out = number;
      return {};
    }
    // Refused whatever its number, but as an invalid value, because it is still an integer;
    // floats, strings and the other kinds are type faults.
    case JsonValue::Kind::Signed: return json_invalid_value(value, type);
    default: return json_invalid_type(value, type);
  }
}

template <class U>
Failure decode_unsigned(const JsonValue& value, std::string_view type, U& out) {
  std::uint64_t number = 0;
  // A Failure tests true when it holds a fault, and `return {}` means success; the readers here
  // all chain this way.
  if (Failure failure = unsigned_at_most(value, std::numeric_limits<U>::max(), type, number)) return failure;
  // The cast cannot lose bits, since the number was checked against U's own maximum.
  out = static_cast<U>(number);
  return {};
}

}  // namespace

Failure decode_json(const JsonValue& value, std::string& out) {
  const std::string* text = value.as_string();
  if (!text) return json_invalid_type(value, "a string");
  out = *text;
  return {};
}

Failure decode_json(const JsonValue& value, bool& out) {
  const bool* flag = value.as_bool();
  if (!flag) return json_invalid_type(value, "a boolean");
  out = *flag;
  return {};
}

Failure decode_json(const JsonValue& value, double& out) {
  switch (value.kind()) {
    // Integers above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case JsonValue::Kind::Unsigned: out = static_cast<double>(std::get<std::uint64_t>(value.value)); return {};
    case JsonValue::Kind::Signed: out = static_cast<double>(std::get<std::int64_t>(value.value)); return {};
    case JsonValue::Kind::Float: out = std::get<double>(value.value); return {};
    default: return json_invalid_type(value, "f64");
  }
}

Failure decode_json(const JsonValue& value, std::uint64_t& out) { return decode_unsigned(value, "u64", out); }
Failure decode_json(const JsonValue& value, std::uint32_t& out) { return decode_unsigned(value, "u32", out); }
Failure decode_json(const JsonValue& value, std::uint16_t& out) { return decode_unsigned(value, "u16", out); }
Failure decode_json(const JsonValue& value, std::uint8_t& out) { return decode_unsigned(value, "u8", out); }

Failure decode_json(const JsonValue& value, std::int64_t& out) {
  switch (value.kind()) {
    case JsonValue::Kind::Signed: out = std::get<std::int64_t>(value.value); return {};
    case JsonValue::Kind::Unsigned: {
      const std::uint64_t number = std::get<std::uint64_t>(value.value);
      // Compared as unsigned before the cast; 9223372036854775808 would otherwise turn into a
      // negative number.
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return json_invalid_value(value, "i64");
      }
      out = static_cast<std::int64_t>(number);
      return {};
    }
    default: return json_invalid_type(value, "i64");
  }
}

Failure decode_json(const JsonValue& value, std::int32_t& out) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  switch (value.kind()) {
    case JsonValue::Kind::Signed:
    case JsonValue::Kind::Unsigned: {
      std::int64_t wide = 0;
      // Going through the 64-bit reader covers both integer kinds. Its own fault would name "i64",
      // so it is dropped and replaced by one naming "i32". 3000000000 fits `wide` but exceeds
      // 2147483647, so it is refused here.
      if (decode_json(value, wide) || wide < kMin || wide > kMax) return json_invalid_value(value, "i32");
      out = static_cast<std::int32_t>(wide);
      return {};
    }
    default: return json_invalid_type(value, "i32");
  }
}

Failure decode_json(const JsonValue& value, std::filesystem::path& out) {
  std::string text;
  // A value that is not a string gets the string reader's fault, and the path stays as it was.
  if (Failure failure = decode_json(value, text)) return failure;
  out = std::move(text);
  return {};
}

Failure decode_json(const JsonValue& value, std::map<std::string, std::string>& out) {
  const auto* members = value.as_object();
  if (!members) return json_invalid_type(value, "a map");
  // Filled aside and moved into `out` at the end, so a fault in a later member leaves the caller's
  // map untouched.
  std::map<std::string, std::string> read;
  for (const JsonMember& member : *members) {
    std::string text;
    if (Failure failure = decode_json(member.value, text)) return failure;
    read.insert_or_assign(member.key, std::move(text));  // a repeated name keeps its later value
  }
  out = std::move(read);
  return {};
}

namespace json_detail {

// Takes the name from a plain string or from the sole key of an object, looks it up, and only then
// checks the object's value. `index` is set only on success; the enumeration reader uses it to
// pick from its rows, so `names` must be in the same order as those rows.
Failure decode_enum_index(const JsonValue& value, std::span<const std::string_view> names, std::size_t& index) {
  const std::string* name = value.as_string();
  const JsonValue* unit = nullptr;
  if (const auto* members = value.as_object()) {
    // The one-key form, {"forced": null}, names the same value.
    if (members->size() != 1) return json_invalid_value(value, "map with a single key");
    // Both pointers refer into `value`; nothing is copied. `unit` stays null for the plain string
    // form, which skips the check of the value below.
    name = &members->front().key;
    unit = &members->front().value;
  } else if (!name) {
    return json_invalid_type(value, "string or map");
  }
  std::size_t i = 0;
  while (i < names.size() && names[i] != *name) ++i;
  // Tested before the key's value, so an unknown name with a bad value, such as {"nope": 5}, is
  // reported as an unknown variant.
  if (i == names.size()) return json_unknown_variant(*name, names);
  if (unit && !unit->is_null()) {
    const auto* members = unit->as_object();
    // Besides null only an empty object passes; 5, [] and {"a": 1} are type faults that point at
    // the inner value.
    if (!members || !members->empty()) return json_invalid_type(*unit, "unit");
  }
  index = i;
  return {};
}

std::string short_array_expectation(std::string_view expected, std::size_t count) {
  // `count` is the full number of fields, not how many arrived: "a record" and 3 give "a record
  // with 3 elements", while 1 gives the singular.
  return std::string(expected) + " with " + integer_text(count) + (count == 1 ? " element" : " elements");
}

std::string long_array_expectation(std::size_t count) {
  return integer_text(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

}  // namespace json_detail
}  // namespace palomerine::base
