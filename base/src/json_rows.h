// json_rows.h: a record's JSON form as one table of rows. A row names the
// JSON key, the member it stands for, how it is read (its presence) and when
// it is written; the member's C++ type chooses how its value is read
// (json_decode.h) and written (json_encode.h). The same table serves both,
// so a field added to a record is one row, and the key order of the written
// text is the order of the rows.
//
// A record type R declares its table next to itself, for argument-dependent
// lookup, whether it is read, written or both:
//   constexpr auto json_rows(base::JsonOf<R>) { return base::json_table<R>(...); }
// (a record nested in a class declares it inside itself, as a friend).
//
// A record that is only written (an event for the page) takes `json_out`
// rows in a `json_out_table`, which may add what such records need: a tag
// written first ("type": "pip"), marks on rows (a message's text; the parts
// of a key) and the rule by which a newer record replaces an older one while
// both wait for their reader (JsonLatest). A record that is read may have a
// tag too (a page request's "type"): the decoder passes over it, and the
// reader that chooses the record's kind matches it.
//
// Constant tables; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace palomerine::base {

enum class JsonPresence : std::uint8_t {
  Required,  // absent: "missing field `<key>`"
  Optional,  // absent: keeps its value; must still stand in the array form
  Default,   // absent: keeps its value; may be left off the end of the array form
  Flatten,   // no key of its own: the part is read from and written into the record's own object
};

enum class JsonWritten : std::uint8_t {
  Always,  // the key always: an empty optional as null, an empty list as []
  IfSet,   // the key only when the value holds something: an optional with a value (whatever that holds),
           // a list or map not empty, a bool true
};

// What a row's value is besides its value.
enum class JsonMark : std::uint8_t {
  Data,     // written as it is
  Message,  // a text that may carry another program's words: through the writer's filter (json_writer.h)
  Key,      // names whose state the record reports (JsonLatest): a bool by its key when true, a text by itself
};

// Which record a newer one of the same key replaces while both wait for
// their reader (json_latest_key): the one that says the same thing earlier.
enum class JsonLatest : std::uint8_t {
  Each,    // none: each record counts
  Record,  // the key is the tag and the Key rows
  Field,   // a delta: one that holds exactly one of its other rows has the key of that row's place among
           // them, and the Key rows; one that holds none or several has no key
};

// The member that a record's object starts with, such as "type": "pip".
struct JsonTag {
  std::string_view key;  // empty: none
  std::string_view value;
};

// How a record may stand in JSON text when it is read; it is always written as an object.
enum class JsonForm : std::uint8_t {
  ObjectOrArray,  // an object, or an array of its field values in row order
  Object,         // an object only: an array is "invalid type"
};

namespace json_detail {

template <class>
struct MemberOf;
template <class R, class M>
struct MemberOf<M R::*> {
  using Record = R;
  using Value = M;
};

}  // namespace json_detail

template <auto Member>
using JsonRecordOf = typename json_detail::MemberOf<std::remove_cv_t<decltype(Member)>>::Record;
template <auto Member>
using JsonValueOf = typename json_detail::MemberOf<std::remove_cv_t<decltype(Member)>>::Value;

template <auto Member>
struct JsonRow {
  static constexpr auto member = Member;
  std::string_view key;  // empty for a flattened part
  JsonPresence presence;
  JsonWritten written;
  JsonMark mark = JsonMark::Data;
};

// A row of a record table: the JSON key, the member it fills, its presence
// when read and when it is written.
template <auto Member>
constexpr JsonRow<Member> json_field(std::string_view key, JsonPresence presence,
                                     JsonWritten written = JsonWritten::Always) {
  return {key, presence, written};
}

// A row of a record that is only written.
template <auto Member>
constexpr JsonRow<Member> json_out(std::string_view key, JsonWritten written = JsonWritten::Always,
                                   JsonMark mark = JsonMark::Data) {
  return {key, JsonPresence::Optional, written, mark};
}

// A row for a part of the record whose keys stand among the record's own.
template <auto Member>
constexpr JsonRow<Member> json_flatten() {
  return {{}, JsonPresence::Flatten, JsonWritten::Always};
}

template <class R, class... Rows>
struct JsonTable {
  std::string_view expected;  // what another kind of value was expected to be: "struct Item"
  JsonForm form;
  std::tuple<Rows...> rows;
  JsonTag tag{};
  JsonLatest latest = JsonLatest::Each;

  static constexpr std::size_t size = sizeof...(Rows);
};

template <class R, auto... Members>
constexpr JsonTable<R, JsonRow<Members>...> json_table(std::string_view expected, JsonForm form,
                                                       JsonRow<Members>... rows) {
  static_assert((std::is_same_v<JsonRecordOf<Members>, R> && ...), "every row is a member of the record");
  return {expected, form, {rows...}};
}

// The table of a record that is only written: `tag` first, when it has a key.
template <class R, auto... Members>
constexpr JsonTable<R, JsonRow<Members>...> json_out_table(JsonTag tag, JsonLatest latest, JsonRow<Members>... rows) {
  static_assert((std::is_same_v<JsonRecordOf<Members>, R> && ...), "every row is a member of the record");
  return {{}, JsonForm::Object, {rows...}, tag, latest};
}

// Picks a record's table: json_rows(JsonOf<R>{}).
template <class R>
struct JsonOf {};

template <class R>
concept JsonTabled = requires { json_rows(JsonOf<R>{}); };

// The table of R, found next to R.
template <JsonTabled R>
inline constexpr auto kJsonRowsOf = json_rows(JsonOf<R>{});

namespace json_detail {

template <auto Member, class Table, std::size_t... I>
constexpr std::size_t row_index(std::index_sequence<I...>) {
  constexpr std::array<bool, sizeof...(I)> kIsRow = {
      std::is_same_v<std::tuple_element_t<I, decltype(Table::rows)>, JsonRow<Member>>...};
  for (std::size_t i = 0; i < kIsRow.size(); ++i) {
    if (kIsRow[i]) return i;
  }
  return kIsRow.size();
}

}  // namespace json_detail

// The position of the row of `Member` in its record's table.
template <auto Member>
constexpr std::size_t json_row_index() {
  using Table = std::remove_cvref_t<decltype(kJsonRowsOf<JsonRecordOf<Member>>)>;
  constexpr std::size_t index =
      json_detail::row_index<Member, Table>(std::make_index_sequence<Table::size>{});
  static_assert(index < Table::size, "the member has a row");
  return index;
}

// The row of `Member` in its record's table.
template <auto Member>
constexpr const JsonRow<Member>& json_row() {
  return std::get<json_row_index<Member>()>(kJsonRowsOf<JsonRecordOf<Member>>.rows);
}

}  // namespace palomerine::base
