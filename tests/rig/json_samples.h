// json_samples.h: round-trip checks of the records we store and of the page's
// requests, made from their tables (base/src/json_rows.h). `json_sample` sets every field of a record,
// nested records and flattened parts included, by walking the rows, so a row
// added to a table is set without a change to any test; and
// `expect_rows_round_trip` writes and reads back such a record, and the same
// with each of its rows in turn left empty. A row that the writer misses, or
// writes so that it reads back otherwise, fails there, and so does a member
// of the record that has no row at all. Test threads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/enum_names.h"
#include "base/src/json_rows.h"
#include "base/src/result.h"

namespace palomerine::rig {

// Escapes, a control character, U+2028 and four-byte UTF-8: what a writer must
// keep exactly as it was.
inline constexpr std::string_view kSampleText = "Sample \"\xc3\xa9\" \\ /\n\t\x01 \xe2\x80\xa8 \xf0\x9f\x8e\xac";

inline void fill_json_sample(std::string& text) { text = kSampleText; }
inline void fill_json_sample(bool& flag) { flag = true; }
inline void fill_json_sample(double& number) { number = -1.5e300; }
template <std::integral I>
  requires(!std::same_as<I, bool>)
void fill_json_sample(I& number) {
  // The far end of the range: the value that a narrower reader would refuse.
  number = std::is_signed_v<I> ? std::numeric_limits<I>::min() : std::numeric_limits<I>::max();
}
inline void fill_json_sample(std::filesystem::path& path) { path = "/sample/" + std::string(kSampleText); }
inline void fill_json_sample(std::map<std::string, std::string>& map) {
  // Given out of byte order, with names that differ only in case.
  map = {{"b-Name", "b"}, {"B-Name", std::string(kSampleText)}, {"A-Name", ""}};
}
template <class T>
void fill_json_sample(std::optional<T>& value);
template <class T>
void fill_json_sample(std::vector<T>& list);
template <class A, class B>
void fill_json_sample(std::pair<A, B>& pair);
template <class E>
  requires std::is_enum_v<E>
void fill_json_sample(E& value);
template <base::JsonTabled R>
void fill_json_sample(R& record);

template <class T>
void fill_json_sample(std::optional<T>& value) {
  fill_json_sample(value.emplace());
}

template <class T>
void fill_json_sample(std::vector<T>& list) {
  list.resize(2);
  for (T& element : list) fill_json_sample(element);
}

template <class A, class B>
void fill_json_sample(std::pair<A, B>& pair) {
  fill_json_sample(pair.first);
  fill_json_sample(pair.second);
}

template <class E>
  requires std::is_enum_v<E>
void fill_json_sample(E& value) {
  // The last name: never the value a record is made with.
  value = base::EnumNamesOf<E>::rows.back().value;
}

template <base::JsonTabled R>
void fill_json_sample(R& record) {
  std::apply([&](const auto&... row) { (fill_json_sample(record.*(std::remove_cvref_t<decltype(row)>::member)), ...); },
             base::kJsonRowsOf<R>.rows);
}

template <base::JsonTabled R>
R json_sample() {
  R record{};
  fill_json_sample(record);
  return record;
}

// The keys of R's rows, a flattened part's keys in its place.
template <base::JsonTabled R>
std::vector<std::string_view> json_keys() {
  std::vector<std::string_view> keys;
  std::apply(
      [&](const auto&... row) {
        [[maybe_unused]] const auto add = [&](const auto& one) {  // none for a record without rows
          using Value = base::JsonValueOf<std::remove_cvref_t<decltype(one)>::member>;
          if constexpr (base::JsonTabled<Value>) {
            if (one.presence == base::JsonPresence::Flatten) {
              for (std::string_view key : json_keys<Value>()) keys.push_back(key);
              return;
            }
          }
          keys.push_back(one.key);
        };
        (add(row), ...);
      },
      base::kJsonRowsOf<R>.rows);
  return keys;
}

namespace json_samples_detail {

// Stands for any member in the brace initializer of an aggregate; only ever
// named in unevaluated checks.
struct AnyMember {
  template <class T>
  operator T&() const&&;
};

template <class R, class... Members>
constexpr std::size_t member_count() {
  if constexpr (requires { R{Members{}..., AnyMember{}}; }) {
    return member_count<R, Members..., AnyMember>();
  } else {
    return sizeof...(Members);
  }
}

}  // namespace json_samples_detail

template <class R>
using RecordWriter = std::function<std::optional<std::string>(const R&)>;
template <class R>
using RecordReader = std::function<base::Result<R, std::string>(std::string_view)>;

// R has a row for each of its members; `full` written by `write` holds every
// key of R's rows and reads back equal through `read`; so does `full` with
// each row's member in turn set to its empty value (a part of its own, a list
// without elements, an absent optional).
template <base::JsonTabled R>
void expect_rows_round_trip(const R& full, const RecordWriter<R>& write, const RecordReader<R>& read) {
  static_assert(std::is_aggregate_v<R>);
  EXPECT_EQ(json_samples_detail::member_count<R>(), base::kJsonRowsOf<R>.size) << "a member of the record has no row";
  const auto round_trip = [&](const R& record) {
    const std::optional<std::string> text = write(record);
    if (!text) {
      ADD_FAILURE() << "not written";
      return std::string();
    }
    auto back = read(*text);
    if (!back.has_value()) {
      ADD_FAILURE() << back.error() << " in " << *text;
      return *text;
    }
    EXPECT_TRUE(back.value() == record) << *text;
    return *text;
  };
  const std::string text = round_trip(full);
  for (std::string_view key : json_keys<R>()) {
    EXPECT_NE(text.find("\"" + std::string(key) + "\":"), std::string::npos) << key << " not in " << text;
  }
  std::apply(
      [&](const auto&... row) {
        [[maybe_unused]] const auto emptied = [&](const auto& one) {  // none for a record without rows
          SCOPED_TRACE(one.key.empty() ? std::string_view("a flattened part") : one.key);
          constexpr auto kMember = std::remove_cvref_t<decltype(one)>::member;
          R record = full;
          record.*kMember = base::JsonValueOf<kMember>{};
          round_trip(record);
        };
        (emptied(row), ...);
      },
      base::kJsonRowsOf<R>.rows);
}

}  // namespace palomerine::rig
