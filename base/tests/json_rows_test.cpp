// json_rows_test.cpp: a record written through its rows and read back
// through the same rows: key order, what is left out and when, the value
// forms, a flattened part, the forms a record may be read in, and a record
// written in pieces.
#include "base/src/json_rows.h"

#include <gtest/gtest.h>

#include "base/src/json_decode.h"
#include "base/src/json_encode.h"
#include "base/src/json_reader.h"

namespace palomerine::base {
namespace {

enum class Tint { Red, Blue };
// The row order shows in errors too: an unknown name is refused with "expected `red` or `blue`",
// the names in the order given here.
constexpr auto enum_names(EnumOf<Tint>) { return enum_rows<Tint>({{Tint::Red, "red"}, {Tint::Blue, "blue"}}); }

// Used in two ways: flattened into Entry, where label and size sit among Entry's own keys, and as
// an element of `parts`, where it is an object or array of its own.
struct Part {
  std::string label;
  std::uint64_t size = 0;
  bool operator==(const Part&) const = default;
};

struct Entry {
  std::string name;
  // When unset this is written as null rather than left out, because its row carries no IfSet. A
  // missing key also reads as unset.
  std::optional<std::int64_t> count;
  std::vector<std::string> tags;
  Part part;
  std::map<std::string, std::string> headers;
  std::optional<std::pair<std::int32_t, std::int32_t>> at;
  Tint tint = Tint::Red;
  std::filesystem::path where;
  std::vector<Part> parts;
  bool operator==(const Entry&) const = default;
};

// ObjectOrArray also lets a Part be read by position, in row order: ["q"] gives label "q" and size
// 0. The array may stop early only where the remaining rows have a default, so [] fails for want
// of the required label. Writing uses the object form.
constexpr auto json_rows(JsonOf<Part>) {
  return json_table<Part>("struct Part", JsonForm::ObjectOrArray,
                          json_field<&Part::label>("label", JsonPresence::Required),
                          json_field<&Part::size>("size", JsonPresence::Default));
}

// Row order is the written order, and it also numbers the rows for json_row_index and
// encode_json_members. The flattened part takes one number although it writes two keys: name is 0,
// part 3, headers 4 and where 7. Inserting or moving a row changes the expected texts and the
// index asserts below.
constexpr auto json_rows(JsonOf<Entry>) {
  constexpr auto kDefault = JsonPresence::Default;
  return json_table<Entry>("struct Entry", JsonForm::Object,
                           json_field<&Entry::name>("name", JsonPresence::Required),
                           json_field<&Entry::count>("count", JsonPresence::Optional),
                           json_field<&Entry::tags>("tags", kDefault, JsonWritten::IfSet),
                           json_flatten<&Entry::part>(),
                           json_field<&Entry::headers>("headers", kDefault, JsonWritten::IfSet),
                           json_field<&Entry::at>("at", kDefault),
                           json_field<&Entry::tint>("tint", kDefault),
                           json_field<&Entry::where>("where", kDefault),
                           json_field<&Entry::parts>("parts", kDefault));
}

// `text` read as an Entry: the record, or the error text.
Result<Entry, std::string> read_entry(std::string_view text) {
  // Two stages can fail, parsing the text and fitting the value to the rows. Both errors become
  // plain strings here, so the cases can compare against one text.
  auto value = read_json(text);
  if (!value.has_value()) return unexpected(json_error_text(value.error()));
  Entry entry;
  // A Failure tests true when decoding went wrong and then holds the message. The partly filled
  // entry is dropped in that case.
  if (Failure failure = decode_json(value.value(), entry)) return unexpected(*failure);
  return entry;
}

// Values picked to strain the writer: a line feed that needs an escape beside an accent that does
// not, the largest uint64, which neither int64 nor double can hold exactly, and map keys "b" and
// "B", which come out as "B", "b" because std::map orders them by byte. No field is empty, which
// the split test below relies on.
const Entry kFull{"n\xc3\xa9\n",
                  -3,
                  {"a", "b"},
                  {"p", 18446744073709551615u},
                  {{"b", "2"}, {"B", "1"}},
                  std::make_pair(-5, 7),
                  Tint::Blue,
                  "/d/x y",
                  {{"q", 1}}};

// An empty `tags` or `headers` disappears because its row says IfSet, while an empty `parts` has
// no such rule and is written as []. The round trip then shows that the keys left out read back as
// the empty defaults.
TEST(JsonRows, WrittenInRowOrderWithEmptyValuesAsTheRowsSay) {
  const struct {
    const char* name;
    Entry entry;
    const char* text;
  } kCases[] = {
      {"every field set", kFull,
       R"({"name":"n)" "\xc3\xa9" R"(\n","count":-3,"tags":["a","b"],"label":"p","size":18446744073709551615,)"
       R"("headers":{"B":"1","b":"2"},"at":[-5,7],"tint":"blue","where":"/d/x y","parts":[{"label":"q","size":1}]})"},
      {"empty: null, left out, [] and the first name", Entry{},
       R"({"name":"","count":null,"label":"","size":0,"at":null,"tint":"red","where":"","parts":[]})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text = json_text(c.entry);
    EXPECT_EQ(text, c.text);
    // Reading back what was just written ties both directions to one table: a row that wrote a
    // form it could not read would fail here even if the text matched.
    auto back = read_entry(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back.value(), c.entry);
  }
}

TEST(JsonRows, ReadThroughTheSameRowsInTheFormsTheTableAllows) {
  // The keys come out of row order, "other" has no row and is skipped, and the two parts use the
  // array and the object form. The absent count, tags, headers, at, tint and where are all
  // accepted, so only name and label are needed.
  auto entry = read_entry(R"({"parts":[["q"],{"label":"r","size":2}],"label":"p","name":"n","other":[1]})");
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(entry.value().parts, (std::vector<Part>{{"q", 0}, {"r", 2}}));
  EXPECT_EQ(entry.value().part, (Part{"p", 0}));
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {R"(["n"])", "invalid type: sequence, expected struct Entry"},
      {"null", "invalid type: null, expected struct Entry"},
      {R"({"name":"n"})", "missing field `label`"},
      {R"({"name":"n","label":"p","at":[1]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"name":"n","label":"p","tint":"green"})", "unknown variant `green`, expected `red` or `blue`"},
      {R"({"name":"n","label":"p","parts":[[]]})", "invalid length 0, expected struct Part with 2 elements"},
  };
  // Entry allows the object form alone, so ["n"] is refused where a Part would take it. The
  // missing `label` is reported as if it were Entry's own field, since flattening leaves no level
  // in between. A wrong tuple length and an empty array for a Part each give the length found.
  for (const auto& c : kCases) {
    auto read = read_entry(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(JsonRows, ARecordWrittenInPiecesIsTheRecordWrittenWhole) {
  // Rows can be looked up by member at compile time, so code that writes a record in pieces can
  // name a field instead of counting rows.
  static_assert(json_row_index<&Entry::name>() == 0);
  static_assert(json_row_index<&Entry::where>() == 7);
  static_assert(json_row<&Entry::headers>().key == "headers");
  // The bound is inclusive: split 0 leaves the first piece without members and split equal to the
  // row count leaves the second without any. Those are the two cases where no comma may be added.
  for (std::size_t split = 0; split <= kJsonRowsOf<Entry>.size; ++split) {
    SCOPED_TRACE(split);
    std::string text;
    JsonWriter w(text);
    w.begin_object();
    // The range is half open: rows 0 up to but not including `split` go here, and the call below
    // starts at `split` and runs to the last row. With split 4 the first piece ends with the
    // flattened label and size.
    encode_json_members(w, kFull, 0, split);
    std::string rest;
    JsonWriter r(rest);
    encode_json_members(r, kFull, split);
    // This closes the object that the other writer opened, so the braces balance only after the
    // two texts are joined.
    r.end_object();
    // The second piece starts a writer of its own, so the comma between them is the caller's.
    EXPECT_EQ(text + (split > 0 && split < kJsonRowsOf<Entry>.size ? "," : "") + rest, json_text(kFull));
  }
}

// Records only written, as the page's events are: a tag, the written-when
// rules, a message's mark and the key of the latest.
struct Delta {
  std::optional<std::int32_t> count{};
  // The outer optional decides whether the key is written, the inner one what it holds: unset
  // leaves it out, Pick() writes null and Pick("a") writes "a". Flattening the two levels into one
  // would lose the difference between unchanged and none.
  std::optional<std::optional<std::string>> pick{};  // unchanged, none, or one
  bool mine = false;
};

// With JsonLatest::Field the key is the tag's value and the index of the one field set, so a later
// delta for the same field shares it. No field or two fields give no key. The Key mark on `mine`
// does not count as a field but adds its name at the end: pick with mine gives "delta/1/mine".
constexpr auto json_rows(JsonOf<Delta>) {
  constexpr auto kIfSet = JsonWritten::IfSet;
  return json_out_table<Delta>({"kind", "delta"}, JsonLatest::Field, json_out<&Delta::count>("count", kIfSet),
                               json_out<&Delta::pick>("pick", kIfSet, JsonMark::Data),
                               json_out<&Delta::mine>("mine", kIfSet, JsonMark::Key));
}

struct Note {
  std::string id{};
  std::optional<std::string> text{};
  std::vector<std::string> words{};
};

// JsonLatest::Record builds the key from the tag's value and the field marked Key, so id "n/1"
// gives "note/n/1"; the slash inside the id is kept as it is. The Message mark is what sends
// `text` through the writer's filter.
constexpr auto json_rows(JsonOf<Note>) {
  return json_out_table<Note>({"type", "note"}, JsonLatest::Record,
                              json_out<&Note::id>("id", JsonWritten::Always, JsonMark::Key | JsonMark::Data),
                              json_out<&Note::text>("text", JsonMark::Message),
                              json_out<&Note::words>("words", JsonMark::Data));
}

struct Plain {
  Note note{};
  std::vector<Delta> deltas{};
};

// An empty tag writes no tag member at all, and JsonLatest::Each gives the record no key.
constexpr auto json_rows(JsonOf<Plain>) {
  return json_out_table<Plain>({}, JsonLatest::Each, json_out<&Plain::note>("note"), json_out<&Plain::deltas>("deltas"));
}

// Hides a text that holds "pw".
std::optional<std::string> hide_pw(std::string_view text) {
  // Returning nullopt tells the writer to keep the text unchanged.
  if (text.find("pw") == std::string_view::npos) return std::nullopt;
  return "***";
}

// Writes through a JsonWriter that carries the filter, so one expected text shows both the rows'
// output and which strings were filtered.
template <class R>
std::string filtered_text(const R& record) {
  std::string text;
  JsonWriter w(text, hide_pw);
  encode_json(w, record);
  return text;
}

TEST(JsonRows, AWrittenRecordsTagRulesMarksAndKey) {
  using Pick = std::optional<std::string>;
  const struct {
    const char* name;
    Delta delta;
    const char* text;
    std::optional<std::string> key;
  } kDeltas[] = {
      {"nothing", Delta{}, R"({"kind":"delta"})", std::nullopt},
      {"mine alone", Delta{.mine = true}, R"({"kind":"delta","mine":true})", std::nullopt},
      {"one field", Delta{.count = 0}, R"({"kind":"delta","count":0})", "delta/0"},
      {"none picked", Delta{.pick = Pick()}, R"({"kind":"delta","pick":null})", "delta/1"},
      {"one picked, mine", Delta{.pick = Pick("pw"), .mine = true}, R"({"kind":"delta","pick":"pw","mine":true})",
       "delta/1/mine"},
      {"two fields", Delta{.count = -1, .pick = Pick("a")}, R"({"kind":"delta","count":-1,"pick":"a"})", std::nullopt},
  };
  // A count of 0 is still written, since IfSet looks at whether the optional holds a value, not at
  // the value. A picked "pw" stays readable because its row is marked Data and not Message.
  for (const auto& c : kDeltas) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filtered_text(c.delta), c.text);
    EXPECT_EQ(json_latest_key(c.delta), c.key);
  }

  // Only the message's text goes through the filter.
  const Note note{"n/1", "my pw", {"pw"}};
  EXPECT_EQ(filtered_text(note), R"({"type":"note","id":"n/1","text":"***","words":["pw"]})");
  EXPECT_EQ(json_latest_key(note), "note/n/1");
  EXPECT_EQ(filtered_text(Note{"pw", std::nullopt, {}}), R"({"type":"note","id":"pw","text":null,"words":[]})");
  // A record within another writes its own tag; an untagged one has none, and no key.
  EXPECT_EQ(filtered_text(Plain{note, {Delta{.mine = true}}}),
            R"({"note":{"type":"note","id":"n/1","text":"***","words":["pw"]},"deltas":[{"kind":"delta","mine":true}]})");
  EXPECT_EQ(json_latest_key(Plain{}), std::nullopt);
}

// A reader tells the records of a variant apart by their tags' values, whatever their keys.
struct Memo {};
// Shares its tag value "note" with Note although the key is "kind" there and "type" here, which is
// the clash the next test needs.
constexpr auto json_rows(JsonOf<Memo>) { return json_out_table<Memo>({"kind", "note"}, JsonLatest::Each); }

TEST(JsonRows, TagsOfAVariantsRecordsDifferByValue) {
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument in two.
  EXPECT_TRUE((json_tags_differ<std::variant<Note, Delta>>()));
  EXPECT_FALSE((json_tags_differ<std::variant<Delta, Note, Memo>>()));
}

// An outside value: each object's keys in ascending byte order, the rest as it came.
TEST(JsonRows, AnOutsideValueIsWrittenWithItsKeysSorted) {
  // The two "a" members keep their given order, "pw" before null, so sorting neither merges nor
  // reorders equal keys. Nested objects are sorted as well, 1.0 stays a double and -1 an integer,
  // and "pw" is not filtered.
  const JsonValue value = JsonValue::Object{{"b", JsonValue::Array{JsonValue::Object{{"y", 1.0}, {"x", std::int64_t{-1}}}}},
                                            {"a", std::string("pw")},
                                            {"a", JsonValue{}}};
  EXPECT_EQ(filtered_text(value), R"({"a":"pw","a":null,"b":[{"x":-1,"y":1.0}]})");
}

}  // namespace
}  // namespace palomerine::base
