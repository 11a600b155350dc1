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
// written first ("type": "pip"), marks on rows (data or a message; the parts
// of a key) and the rule by which a newer record replaces an older one while
// both wait for their reader (JsonLatest). A record that is read may have a
// tag too (a page request's "type"): the decoder passes over it, and the
// reader that chooses the record's kind matches it.
//
// The build checks each table where it is first used (kJsonRowsOf): no two
// members of one object with one key, and for a record that is only written
// also that every field has its row and that every text says whether it is
// data or a message (JsonMark), so that no text reaches the reader unmasked
// because nobody thought of it.
//
// Constant tables; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/aggregate_fields.h"

namespace palomerine::base {

struct JsonValue;  // json_value.h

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

// What a row's value is besides its value; marks combine with |. A row of
// a record that is only written whose value holds text says Data or
// Message, never both and never neither: a text has no default, since the
// safe one (mask everything) would change the user's own names and the other
// (mask nothing) lets a new message through unmasked. A value holds text
// when it is a std::string, a path, an outside JsonValue, or an optional,
// list, pair or variant of such, or a map (its keys are texts). An outside
// JsonValue (a device list from libmpv, a file's JSON) counts as text since
// any of its strings and keys may be anything; only its whole row can be
// marked, and the writer's filter takes single strings, so such a row is
// Data. A record that the value holds carries its texts in its own rows,
// which say it there, and its row is not marked.
enum class JsonMark : std::uint8_t {
  None = 0,     // nothing said: the default of rows that are read, refused on a written-only record's text
  Data = 1,     // the program's or the user's own text (names, paths, addresses): written as it is
  Message = 2,  // a text that may carry another program's words: through the writer's filter (json_writer.h)
  Key = 4,      // names whose state the record reports (JsonLatest): a bool by its key when true, a text by itself
};

constexpr JsonMark operator|(JsonMark a, JsonMark b) {
  return static_cast<JsonMark>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

// Whether `marks` holds `mark`.
constexpr bool json_marked(JsonMark marks, JsonMark mark) {
  return (static_cast<std::uint8_t>(marks) & static_cast<std::uint8_t>(mark)) != 0;
}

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
  JsonMark mark = JsonMark::None;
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
                                   JsonMark mark = JsonMark::None) {
  return {key, JsonPresence::Optional, written, mark};
}
template <auto Member>
constexpr JsonRow<Member> json_out(std::string_view key, JsonMark mark) {
  return json_out<Member>(key, JsonWritten::Always, mark);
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
  bool written_only = false;  // a json_out_table: its texts are marked, its fields all have rows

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
  return {{}, JsonForm::Object, {rows...}, tag, latest, true};
}

// Picks a record's table: json_rows(JsonOf<R>{}).
template <class R>
struct JsonOf {};

template <class R>
concept JsonTabled = requires { json_rows(JsonOf<R>{}); };

// A class written by an encode_json of its own rather than by rows says
// which form that writes, so that the checks see the texts it carries:
//   using JsonWrittenAs = std::variant<Play, Seek>;
template <class T>
concept JsonWrittenAsOther = requires { typename T::JsonWrittenAs; };

namespace json_detail {

template <class T, template <class...> class Of>
inline constexpr bool kIsA = false;
template <template <class...> class Of, class... A>
inline constexpr bool kIsA<Of<A...>, Of> = true;

// What a value of a row carries, from its C++ type alone.
struct Carried {
  bool text = false;        // text of its own (JsonMark)
  bool read_rows = false;   // a record whose table is not written-only: its texts say nothing
  bool unknown = false;     // a class the checks cannot see into

  constexpr Carried operator|(Carried other) const {
    return {text || other.text, read_rows || other.read_rows, unknown || other.unknown};
  }
};

// std::filesystem::path, told without its header, which most records do
// not need: no other class has a preferred separator.
template <class T>
concept PathLike = requires {
  T::preferred_separator;
  typename T::string_type;
};

template <class T>
constexpr Carried carried() {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return {};  // an enumeration is written by its names, which are the program's own
  } else if constexpr (std::is_same_v<T, std::string> || PathLike<T> || std::is_same_v<T, JsonValue>) {
    return {.text = true};
  } else if constexpr (kIsA<T, std::optional> || kIsA<T, std::vector>) {
    return carried<typename T::value_type>();
  } else if constexpr (kIsA<T, std::map>) {
    return carried<typename T::key_type>() | carried<typename T::mapped_type>();
  } else if constexpr (kIsA<T, std::pair>) {
    return carried<typename T::first_type>() | carried<typename T::second_type>();
  } else if constexpr (kIsA<T, std::variant>) {
    return []<class... A>(std::type_identity<std::variant<A...>>) {
      return (Carried{} | ... | carried<A>());
    }(std::type_identity<T>{});
  } else if constexpr (JsonTabled<T>) {
    return {.read_rows = !json_rows(JsonOf<T>{}).written_only};
  } else if constexpr (JsonWrittenAsOther<T>) {
    return carried<typename T::JsonWrittenAs>();
  } else {
    return {.unknown = true};
  }
}

// The checks of one row of a record that is only written. They stand in a
// template of the row's member, so the compiler's report names the field.
template <auto Member, JsonMark Mark>
constexpr bool written_row_checked() {
  using V = std::remove_cv_t<JsonValueOf<Member>>;
  constexpr Carried kCarried = carried<V>();
  constexpr bool kData = json_marked(Mark, JsonMark::Data);
  constexpr bool kMessage = json_marked(Mark, JsonMark::Message);
  static_assert(!kCarried.unknown,
                "this row holds a class the checks cannot see into: give the class rows (json_rows), or "
                "name the form its own encode_json writes with `using JsonWrittenAs = ...;`");
  static_assert(!kCarried.read_rows,
                "a record that a written-only record holds declares its rows with json_out_table, so that "
                "its texts say whether they are data or messages");
  static_assert(!kCarried.text || kData || kMessage,
                "this row holds text: mark it JsonMark::Data (kData: the program's or the user's own, written "
                "as it is) or JsonMark::Message (kMessage: may carry another program's words, masked)");
  static_assert(!(kData && kMessage), "a text is data or a message, not both: keep one of the two marks");
  static_assert(kCarried.text || !(kData || kMessage),
                "only a row that holds text says data or message; a record's texts say it in its own rows: "
                "drop the mark");
  static_assert(!kMessage || std::is_same_v<V, std::string> || std::is_same_v<V, std::optional<std::string>>,
                "a message is a text or an optional text: the writer's filter masks one whole string");
  return true;
}

// The checks of a record that is only written: each row's, and a row for
// each field. A record with constructors cannot be counted; it keeps its few
// fields in view of its rows.
template <class R>
constexpr bool written_record_checked() {
  constexpr auto kTable = json_rows(JsonOf<R>{});
  using Table = std::remove_cvref_t<decltype(kTable)>;
  static_assert(!std::is_aggregate_v<R> || aggregate_has_fields<R, Table::size>(),
                "each field of a written-only record has one row: add the json_out row of the new field");
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (written_row_checked<std::tuple_element_t<I, decltype(kTable.rows)>::member,
                                std::get<I>(kTable.rows).mark>() &&
            ...);
  }(std::make_index_sequence<Table::size>{});
}

template <class R>
constexpr void append_object_keys(std::vector<std::string_view>& keys);

template <auto Member>
constexpr void append_row_keys(std::vector<std::string_view>& keys, const JsonRow<Member>& row) {
  if constexpr (JsonTabled<JsonValueOf<Member>>) {
    if (row.presence == JsonPresence::Flatten) return append_object_keys<JsonValueOf<Member>>(keys);
  }
  keys.push_back(row.key);
}

// The keys that the rows of R write into its object, a flattened part's in
// its place.
template <class R>
constexpr void append_object_keys(std::vector<std::string_view>& keys) {
  std::apply([&](const auto&... row) { (append_row_keys(keys, row), ...); }, json_rows(JsonOf<R>{}).rows);
}

// Whether no two of `texts` (an array or a vector) are equal.
template <class Texts>
constexpr bool all_differ(const Texts& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (texts[i] == texts[j]) return false;
    }
  }
  return true;
}

template <class R>
constexpr bool object_keys_differ() {
  constexpr JsonTag kTag = json_rows(JsonOf<R>{}).tag;
  std::vector<std::string_view> keys;
  if (!kTag.key.empty()) keys.push_back(kTag.key);
  append_object_keys<R>(keys);
  return all_differ(keys);
}

// R's table, once its checks hold.
template <class R>
struct CheckedRows {
  static constexpr auto table = json_rows(JsonOf<R>{});

  static_assert(object_keys_differ<R>(),
                "two members of this record's object have one key (two rows, a row and the tag, or a row of a "
                "flattened part): give each its own key");
  static_assert([] {
    if constexpr (table.written_only) {
      return written_record_checked<R>();
    } else {
      return true;
    }
  }());
};

}  // namespace json_detail

// The table of R, found next to R and checked.
template <JsonTabled R>
inline constexpr auto kJsonRowsOf = json_detail::CheckedRows<R>::table;

// Whether the records of `Variant` (each with a table) have tags of distinct
// values, so that a reader can tell them apart.
template <class Variant>
constexpr bool json_tags_differ() {
  return []<class... A>(std::type_identity<std::variant<A...>>) {
    return json_detail::all_differ(std::array<std::string_view, sizeof...(A)>{kJsonRowsOf<A>.tag.value...});
  }(std::type_identity<Variant>{});
}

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
