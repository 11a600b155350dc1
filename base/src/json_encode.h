// json_encode.h: typed values written as JSON through `JsonWriter`, the
// writing side of json_decode.h. A record is written as an object through
// its table (json_rows.h): its tag first when it has one, then one member per
// row, in row order, a flattened part's members in its place, a row written
// only `IfSet` left out when its value is empty. The strings of a row marked
// `Message` go through the writer's filter; no other value does. The member's
// C++ type chooses the form of its value:
//
//   std::string a string, bool, double (the events' number form), integers in
//   plain decimal, std::filesystem::path a string of its bytes,
//   std::map<std::string, V> an object in the map's order (ascending bytes),
//   std::vector<T> an array, std::optional<T> null when empty, std::pair<A, B>
//   an array of two, std::variant<T...> its alternative's form, an
//   enumeration its name (enum_names.h), a record with a table an object,
//   a `JsonValue` as it came but with the keys of each object in ascending
//   byte order (equal keys in their order) and nesting past 128 as null.
//
// Text that is not valid UTF-8 is written as JsonWriter writes it (U+FFFD);
// a caller that must not change such text checks it first. Any thread.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/enum_names.h"
#include "base/src/json_rows.h"
#include "base/src/json_value.h"
#include "base/src/json_writer.h"

namespace palomerine::base {

void encode_json(JsonWriter& w, const std::string& text);
void encode_json(JsonWriter& w, bool value);
void encode_json(JsonWriter& w, double value);
template <std::integral I>
  requires(!std::same_as<I, bool>)
void encode_json(JsonWriter& w, I value) {
  w.integer(value);
}
void encode_json(JsonWriter& w, const std::filesystem::path& path);
void encode_json(JsonWriter& w, const JsonValue& value);
template <class V>
void encode_json(JsonWriter& w, const std::map<std::string, V>& map);
template <class T>
void encode_json(JsonWriter& w, const std::optional<T>& value);
template <class T>
void encode_json(JsonWriter& w, const std::vector<T>& list);
template <class A, class B>
void encode_json(JsonWriter& w, const std::pair<A, B>& pair);
template <class... T>
void encode_json(JsonWriter& w, const std::variant<T...>& value);
template <class E>
  requires std::is_enum_v<E>
void encode_json(JsonWriter& w, E value);
template <JsonTabled R>
void encode_json(JsonWriter& w, const R& record);

// The members of the rows [first, end) of R's table into the object that `w`
// has open: a record written in pieces.
template <JsonTabled R>
void encode_json_members(JsonWriter& w, const R& record, std::size_t first = 0, std::size_t end = SIZE_MAX);

// The compact JSON text of `value`, written as encode_json writes it.
template <class T>
std::string json_text(const T& value) {
  std::string text;
  JsonWriter w(text);
  encode_json(w, value);
  return text;
}

// The key under which `record` waits for its reader, when a newer record of
// the same key says the same thing later (JsonLatest): the tag's value, then
// "/" and the place of a delta's one field, then "/" and each Key row's part.
// None for a record that counts on its own.
template <JsonTabled R>
std::optional<std::string> json_latest_key(const R& record);

namespace json_detail {

template <class T>
bool is_set(const std::optional<T>& value) {
  return value.has_value();
}
template <class T>
  requires requires(const T& value) { value.empty(); }
bool is_set(const T& value) {
  return !value.empty();
}
template <std::same_as<bool> B>
bool is_set(B value) {
  return value;
}

// A message's text, through the writer's filter.
void encode_message(JsonWriter& w, const std::string& text);
void encode_message(JsonWriter& w, const std::optional<std::string>& text);

// A Key row's part of a key: a bool by the row's key while it is true, a
// text by itself.
void append_key_part(std::string& key, std::string_view row_key, bool value);
void append_key_part(std::string& key, std::string_view row_key, const std::string& value);

template <class R, std::size_t I>
void encode_row(JsonWriter& w, const R& record) {
  constexpr const auto& row = std::get<I>(kJsonRowsOf<R>.rows);
  const auto& value = record.*(std::remove_cvref_t<decltype(row)>::member);
  if constexpr (row.presence == JsonPresence::Flatten) {
    encode_json_members(w, value);
  } else {
    if constexpr (row.written == JsonWritten::IfSet) {
      if (!is_set(value)) return;
    }
    w.key(row.key);
    if constexpr (json_marked(row.mark, JsonMark::Message)) {
      encode_message(w, value);
    } else {
      encode_json(w, value);
    }
  }
}

}  // namespace json_detail

template <class T>
void encode_json(JsonWriter& w, const std::optional<T>& value) {
  if (value) {
    encode_json(w, *value);
  } else {
    w.null();
  }
}

template <class T>
void encode_json(JsonWriter& w, const std::vector<T>& list) {
  w.begin_array();
  for (const T& element : list) encode_json(w, element);
  w.end_array();
}

template <class V>
void encode_json(JsonWriter& w, const std::map<std::string, V>& map) {
  w.begin_object();
  for (const auto& [key, value] : map) {
    w.key(key);
    encode_json(w, value);
  }
  w.end_object();
}

template <class... T>
void encode_json(JsonWriter& w, const std::variant<T...>& value) {
  std::visit([&](const auto& alternative) { encode_json(w, alternative); }, value);
}

template <class A, class B>
void encode_json(JsonWriter& w, const std::pair<A, B>& pair) {
  w.begin_array();
  encode_json(w, pair.first);
  encode_json(w, pair.second);
  w.end_array();
}

template <class E>
  requires std::is_enum_v<E>
void encode_json(JsonWriter& w, E value) {
  w.string(EnumNamesOf<E>::name(value));
}

template <JsonTabled R>
void encode_json(JsonWriter& w, const R& record) {
  constexpr JsonTag kTag = kJsonRowsOf<R>.tag;
  w.begin_object();
  if constexpr (!kTag.key.empty()) {
    w.key(kTag.key);
    w.string(kTag.value);
  }
  encode_json_members(w, record);
  w.end_object();
}

template <JsonTabled R>
void encode_json_members(JsonWriter& w, const R& record, std::size_t first, std::size_t end) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I >= first && I < end ? json_detail::encode_row<R, I>(w, record) : void()), ...);
  }(std::make_index_sequence<kJsonRowsOf<R>.size>{});
}

template <JsonTabled R>
std::optional<std::string> json_latest_key(const R& record) {
  constexpr JsonLatest kLatest = kJsonRowsOf<R>.latest;
  if constexpr (kLatest == JsonLatest::Each) {
    return std::nullopt;
  } else {
    std::string parts;
    std::size_t place = 0;  // among the rows that are not Key rows
    std::optional<std::size_t> field;
    bool several = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      const auto add = [&]<std::size_t Row>() {
        constexpr const auto& row = std::get<Row>(kJsonRowsOf<R>.rows);
        const auto& value = record.*(std::remove_cvref_t<decltype(row)>::member);
        if constexpr (json_marked(row.mark, JsonMark::Key)) {
          json_detail::append_key_part(parts, row.key, value);
        } else if constexpr (kLatest == JsonLatest::Field) {
          if (json_detail::is_set(value)) {
            several = several || field.has_value();
            field = place;
          }
          ++place;
        }
      };
      (add.template operator()<I>(), ...);
    }(std::make_index_sequence<kJsonRowsOf<R>.size>{});
    std::string key(kJsonRowsOf<R>.tag.value);
    if constexpr (kLatest == JsonLatest::Field) {
      if (!field || several) return std::nullopt;
      key += "/" + std::to_string(*field);
    }
    return key + parts;
  }
}

}  // namespace palomerine::base
