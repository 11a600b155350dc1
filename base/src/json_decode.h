// json_decode.h: typed reading of a `JsonValue`, declared as tables. A record
// is read by a table of its fields (JSON key, member, presence rule): the rows
// of json_rows.h, or an array of `JsonField` for a record that is only read;
// the member's C++ type chooses how its value is read:
//
//   std::string "a string", bool "a boolean", double "f64" (integers converted),
//   std::uint64_t "u64", std::uint32_t "u32", std::uint16_t "u16",
//   std::uint8_t "u8", std::int64_t "i64", std::int32_t "i32" (integers only;
//   out of range is an invalid value), std::filesystem::path "a string" (its
//   bytes), std::map<std::string, std::string> "a map" of strings (a key given
//   twice keeps its later value), std::vector<T> "a sequence", std::pair<A, B>
//   "a tuple of size 2" (an array of two), std::optional<T> (null is none), an
//   enumeration (a name of its list, or an object of one such key whose value
//   is null or {}), and any other class through
//   `decode_json_value(const JsonValue&, T&)`, found by argument-dependent
//   lookup next to the type: `decode_json_table` for a record with rows, a
//   record reader or a reader of its own.
//
// An enumeration E declares next to itself, for argument-dependent lookup,
//   std::span<const std::string_view> json_enum_names(E);
// its names, indexed by the enumerator's value.
//
// Reading a record: the members of the object in text order; a key that names
// no field is skipped with its value; a field given twice is "duplicate field";
// each value is read by its member's type and the first fault ends the reading;
// after the last member, the first absent required field in table order is
// "missing field"; then each flattened part is read from the same object.
// Absent optional and defaulted fields keep the value the record was made with.
// A record may also be written as an array of its field values in table order,
// defaulted fields left off the end.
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
template <class T>
  requires std::is_class_v<T>
Failure decode_json(const JsonValue& value, T& out);

namespace json_detail {

template <auto Member>
Failure read_member(const JsonValue& value, JsonRecordOf<Member>& record) {
  return decode_json(value, record.*Member);
}

}  // namespace json_detail

// A row as the reader walks it, made from a `json_field` row.
template <class R>
struct JsonField {
  template <auto Member>
  constexpr JsonField(const JsonRow<Member>& row)
      : key(row.key), presence(row.presence), read(&json_detail::read_member<Member>) {}

  std::string_view key;
  JsonPresence presence;
  Failure (*read)(const JsonValue& value, R& record);
};

template <class R>
struct JsonRecord {
  std::string_view expected;  // what another kind of value was expected to be: "struct Item"
  std::span<const JsonField<R>> fields;
};

// More fields than any record has; the reader keeps one bit per field.
constexpr std::size_t kMaxJsonFields = 32;

namespace json_detail {

// The index of `value` among `names`, or the fault of an enumeration.
Failure decode_enum_index(const JsonValue& value, std::span<const std::string_view> names, std::size_t& index);
// "<expected> with <count> elements", what a too short array was expected to be.
std::string short_array_expectation(std::string_view expected, std::size_t count);
// "<count> elements in sequence", what a too long array was expected to be.
std::string long_array_expectation(std::size_t count);

template <class R>
std::size_t find_field(std::span<const JsonField<R>> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].presence != JsonPresence::Flatten && fields[i].key == key) return i;
  }
  return fields.size();
}

template <class R>
Failure read_members(const JsonValue& whole, const JsonValue::Object& members, R& out, const JsonRecord<R>& record) {
  const auto fields = record.fields;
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
  for (const JsonField<R>& field : fields) {
    if (field.presence != JsonPresence::Flatten) continue;
    if (Failure failure = field.read(whole, out)) return failure;
  }
  return {};
}

template <class R>
Failure read_elements(const JsonValue& whole, const JsonValue::Array& items, R& out, const JsonRecord<R>& record) {
  const auto fields = record.fields;
  for (const JsonField<R>& field : fields) {
    // A flattened part has no place in an array.
    if (field.presence == JsonPresence::Flatten) return json_invalid_type(whole, record.expected);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i < items.size()) {
      if (Failure failure = fields[i].read(items[i], out)) return failure;
    } else if (fields[i].presence != JsonPresence::Default) {
      return json_invalid_length(items.size(), short_array_expectation(record.expected, fields.size()));
    }
  }
  if (items.size() > fields.size()) return json_invalid_length(items.size(), long_array_expectation(fields.size()));
  return {};
}

}  // namespace json_detail

template <class R>
Failure decode_json_record(const JsonValue& value, R& out, const JsonRecord<R>& record) {
  static_assert(std::is_class_v<R>);
  if (record.fields.size() > kMaxJsonFields) return std::string("record table too long");
  if (const auto* object = value.as_object()) return json_detail::read_members(value, *object, out, record);
  if (const auto* array = value.as_array()) return json_detail::read_elements(value, *array, out, record);
  return json_invalid_type(value, record.expected);
}

// R's table (json_rows.h) as the reader walks it.
template <JsonTabled R>
inline constexpr auto kJsonFieldsOf = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<JsonField<R>, sizeof...(I)>{JsonField<R>(std::get<I>(kJsonRowsOf<R>.rows))...};
}(std::make_index_sequence<kJsonRowsOf<R>.size>{});

// Reads a record through its table, in the forms the table allows.
template <JsonTabled R>
Failure decode_json_table(const JsonValue& value, R& out) {
  constexpr const auto& table = kJsonRowsOf<R>;
  static_assert(table.size <= kMaxJsonFields);
  if (table.form == JsonForm::Object && !value.as_object()) return json_invalid_type(value, table.expected);
  return decode_json_record(value, out, JsonRecord<R>{table.expected, kJsonFieldsOf<R>});
}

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
  const std::span<const std::string_view> names = json_enum_names(T{});
  std::size_t index = 0;
  if (Failure failure = json_detail::decode_enum_index(value, names, index)) return failure;
  out = static_cast<T>(index);
  return {};
}

template <class T>
  requires std::is_class_v<T>
Failure decode_json(const JsonValue& value, T& out) {
  return decode_json_value(value, out);
}

}  // namespace palomerine::base
