// json_decode.h: typed reading of a `JsonValue`. A record is read through
// its table of rows (json_rows.h: JSON key, member, presence rule); the
// member's C++ type chooses how its value is read:
//
//   std::string "a string", bool "a boolean", double "f64" (integers converted),
//   std::uint64_t "u64", std::uint32_t "u32", std::uint16_t "u16",
//   std::uint8_t "u8", std::int64_t "i64", std::int32_t "i32" (integers only;
//   out of range is an invalid value), std::filesystem::path "a string" (its
//   bytes), std::map<std::string, std::string> "a map" of strings (a key given
//   twice keeps its later value), std::vector<T> "a sequence", std::pair<A, B>
//   "a tuple of size 2" (an array of two), std::optional<T> (null is none), an
//   enumeration (a name of its list, or an object of one such key whose value
//   is null or {}), a record with a table, and any other class through
//   `decode_json_value(const JsonValue&, T&)`, its own reader, found by
//   argument-dependent lookup next to the type.
//
// An enumeration declares its names next to itself (enum_names.h).
//
// Reading a record: the members of the object in text order; a key that names
// no row is skipped with its value; a key given twice is "duplicate field";
// each value is read by its member's type and the first fault ends the reading;
// after the last member, the first absent required field in row order is
// "missing field"; then each flattened part is read from the same object.
// Absent optional and defaulted fields keep the value the record was made with.
// Where the table allows it (`JsonForm::ObjectOrArray`), a record may also be
// written as an array of its field values in row order, defaulted fields left
// off the end.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/src/enum_names.h"
#include "base/src/json_errors.h"
#include "base/src/json_rows.h"
#include "base/src/json_value.h"
#include "base/src/result.h"

namespace palomerine::base {

Failure decode_json(const JsonValue& value, std::string& out);
Failure decode_json(const JsonValue& value, bool& out);
Failure decode_json(const JsonValue& value, double& out);
Failure decode_json(const JsonValue& value, std::uint64_t& out);
Failure decode_json(const JsonValue& value, std::uint32_t& out);
Failure decode_json(const JsonValue& value, std::uint16_t& out);
Failure decode_json(const JsonValue& value, std::uint8_t& out);
Failure decode_json(const JsonValue& value, std::int64_t& out);
Failure decode_json(const JsonValue& value, std::int32_t& out);
Failure decode_json(const JsonValue& value, std::filesystem::path& out);
Failure decode_json(const JsonValue& value, std::map<std::string, std::string>& out);
template <class T>
Failure decode_json(const JsonValue& value, std::optional<T>& out);
template <class T>
Failure decode_json(const JsonValue& value, std::vector<T>& out);
template <class A, class B>
Failure decode_json(const JsonValue& value, std::pair<A, B>& out);
template <class T>
  requires std::is_enum_v<T>
Failure decode_json(const JsonValue& value, T& out);
template <JsonTabled R>
Failure decode_json(const JsonValue& value, R& out);
template <class T>
  requires(std::is_class_v<T> && !JsonTabled<T>)
Failure decode_json(const JsonValue& value, T& out);

// More fields than any record has; the reader keeps one bit per field.
constexpr std::size_t kMaxJsonFields = 32;

namespace json_detail {

template <auto Member>
Failure read_member(const JsonValue& value, JsonRecordOf<Member>& record) {
  return decode_json(value, record.*Member);
}

// A row as the reader walks it.
template <class R>
struct FieldReader {
  template <auto Member>
  constexpr FieldReader(const JsonRow<Member>& row)
      : key(row.key), presence(row.presence), read(&read_member<Member>) {}

  std::string_view key;
  JsonPresence presence;
  Failure (*read)(const JsonValue& value, R& record);
};

// R's rows as the reader walks them.
template <JsonTabled R>
inline constexpr auto kFieldReadersOf = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<FieldReader<R>, sizeof...(I)>{FieldReader<R>(std::get<I>(kJsonRowsOf<R>.rows))...};
}(std::make_index_sequence<kJsonRowsOf<R>.size>{});

// The index of `value` among `names`, or the fault of an enumeration.
Failure decode_enum_index(const JsonValue& value, std::span<const std::string_view> names, std::size_t& index);
// "<expected> with <count> elements", what a too short array was expected to be.
std::string short_array_expectation(std::string_view expected, std::size_t count);
// "<count> elements in sequence", what a too long array was expected to be.
std::string long_array_expectation(std::size_t count);

template <class R>
std::size_t find_field(std::span<const FieldReader<R>> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].presence != JsonPresence::Flatten && fields[i].key == key) return i;
  }
  return fields.size();
}

template <class R>
Failure read_members(const JsonValue& whole, const JsonValue::Object& members, R& out,
                     std::span<const FieldReader<R>> fields) {
  std::bitset<kMaxJsonFields> seen;
  for (const JsonMember& member : members) {
    const std::size_t i = find_field(fields, member.key);
    if (i == fields.size()) continue;
    if (seen[i]) return json_duplicate_field(member.key);
    seen[i] = true;
    if (Failure failure = fields[i].read(member.value, out)) return failure;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].presence == JsonPresence::Required && !seen[i]) return json_missing_field(fields[i].key);
  }
  for (const FieldReader<R>& field : fields) {
    if (field.presence != JsonPresence::Flatten) continue;
    if (Failure failure = field.read(whole, out)) return failure;
  }
  return {};
}

template <class R>
Failure read_elements(const JsonValue& whole, const JsonValue::Array& items, R& out, std::string_view expected,
                      std::span<const FieldReader<R>> fields) {
  for (const FieldReader<R>& field : fields) {
    // A flattened part has no place in an array.
    if (field.presence == JsonPresence::Flatten) return json_invalid_type(whole, expected);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i < items.size()) {
      if (Failure failure = fields[i].read(items[i], out)) return failure;
    } else if (fields[i].presence != JsonPresence::Default) {
      return json_invalid_length(items.size(), short_array_expectation(expected, fields.size()));
    }
  }
  if (items.size() > fields.size()) return json_invalid_length(items.size(), long_array_expectation(fields.size()));
  return {};
}

}  // namespace json_detail

template <class T>
Failure decode_json(const JsonValue& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (Failure failure = decode_json(value, inner)) return failure;
  out = std::move(inner);
  return {};
}

template <class T>
Failure decode_json(const JsonValue& value, std::vector<T>& out) {
  const auto* items = value.as_array();
  if (!items) return json_invalid_type(value, "a sequence");
  std::vector<T> read;
  read.reserve(items->size());  // elements that arrived, never a count from the text
  for (const JsonValue& item : *items) {
    T element{};
    if (Failure failure = decode_json(item, element)) return failure;
    read.push_back(std::move(element));
  }
  out = std::move(read);
  return {};
}

template <class A, class B>
Failure decode_json(const JsonValue& value, std::pair<A, B>& out) {
  constexpr std::string_view kExpected = "a tuple of size 2";
  const auto* items = value.as_array();
  if (!items) return json_invalid_type(value, kExpected);
  if (items->size() != 2) return json_invalid_length(items->size(), kExpected);
  std::pair<A, B> read{};
  if (Failure failure = decode_json((*items)[0], read.first)) return failure;
  if (Failure failure = decode_json((*items)[1], read.second)) return failure;
  out = std::move(read);
  return {};
}

template <class T>
  requires std::is_enum_v<T>
Failure decode_json(const JsonValue& value, T& out) {
  std::size_t index = 0;
  if (Failure failure = json_detail::decode_enum_index(value, EnumNamesOf<T>::names, index)) return failure;
  out = EnumNamesOf<T>::rows[index].value;
  return {};
}

template <JsonTabled R>
Failure decode_json(const JsonValue& value, R& out) {
  constexpr const auto& table = kJsonRowsOf<R>;
  static_assert(table.size <= kMaxJsonFields);
  constexpr std::span<const json_detail::FieldReader<R>> kFields = json_detail::kFieldReadersOf<R>;
  if (const auto* object = value.as_object()) return json_detail::read_members(value, *object, out, kFields);
  if (const auto* array = value.as_array(); array && table.form == JsonForm::ObjectOrArray) {
    return json_detail::read_elements(value, *array, out, table.expected, kFields);
  }
  return json_invalid_type(value, table.expected);
}

template <class T>
  requires(std::is_class_v<T> && !JsonTabled<T>)
Failure decode_json(const JsonValue& value, T& out) {
  return decode_json_value(value, out);
}

}  // namespace palomerine::base
