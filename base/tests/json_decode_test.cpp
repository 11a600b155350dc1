/*
 * Reads short JSON texts and decodes them into C++ types, comparing the exact error text or the
 * stored value. The path is the same throughout: read_json builds a JsonValue, then decode_json
 * fills the target and returns a Failure that is empty on success. The helpers fold both steps
 * into one string, "ok" or the error, so that tables can hold the outcome as text. Enumerations
 * and records get their names from the enum_names and json_rows overloads declared between the
 * tests. The wording and the order in which faults are found are both part of what is checked.
 */
#include "base/src/json_decode.h"

#include <gtest/gtest.h>

#include "base/src/json_reader.h"

namespace palomerine::base {
namespace {

// Reads `text` and decodes it as T; the error text, or "ok" and the value in `out`.
template <class T>
std::string decode(std::string_view text, T& out) {
  auto value = read_json(text);
  // The prefix keeps a reader's fault apart from a decoder's, so a typing slip in a test's JSON
  // cannot pass for an expected decoding error.
  if (!value.has_value()) return "unreadable: " + json_error_text(value.error());
  Failure failure = decode_json(value.value(), out);
  return failure ? *failure : "ok";
}

template <class T>
std::string decode_error(std::string_view text) {
  // The target starts value-initialised and is thrown away, so these calls prove the error text
  // and nothing about what was stored.
  T out{};
  return decode(text, out);
}

std::string decode_integer(std::string_view type, std::string_view text) {
  if (type == "u8") return decode_error<std::uint8_t>(text);
  if (type == "u16") return decode_error<std::uint16_t>(text);
  if (type == "u32") return decode_error<std::uint32_t>(text);
  if (type == "u64") return decode_error<std::uint64_t>(text);
  if (type == "i32") return decode_error<std::int32_t>(text);
  // Any name not matched above is decoded as i64, so a new type needs its own line here before a
  // row can use it.
  return decode_error<std::int64_t>(text);
}

TEST(JsonDecode, IntegersByType) {
  // The reader settles a number's kind before the type is looked at. An integer outside the type's
  // range is an invalid value, while anything read as a float is an invalid type, even when it is
  // whole, as 2.0 and 1e3 are. So for i64, 9223372036854775808 is an invalid value because it
  // still fits an unsigned integer, but 18446744073709551616 fits no integer kind, arrives as
  // 1.8446744073709552e+19 and is an invalid type for u64. Minus zero is a float for the same
  // reason.
  const struct {
    const char* type;
    const char* text;
    const char* result;
  } kCases[] = {
      {"u8", "255", "ok"},
      {"u8", "256", "invalid value: integer `256`, expected u8"},
      {"u8", "-1", "invalid value: integer `-1`, expected u8"},
      {"u8", "6.5", "invalid type: floating point `6.5`, expected u8"},
      {"u8", "2.0", "invalid type: floating point `2.0`, expected u8"},
      {"u8", "-0", "invalid type: floating point `-0.0`, expected u8"},
      {"u8", "\"5\"", "invalid type: string \"5\", expected u8"},
      {"u8", "null", "invalid type: null, expected u8"},
      {"u16", "65535", "ok"},
      {"u16", "65536", "invalid value: integer `65536`, expected u16"},
      {"u32", "4294967295", "ok"},
      {"u32", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"u32", "1e3", "invalid type: floating point `1000.0`, expected u32"},
      {"u64", "18446744073709551615", "ok"},
      {"u64", "18446744073709551616", "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"u64", "-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u64"},
      {"u64", "true", "invalid type: boolean `true`, expected u64"},
      {"i64", "-9223372036854775808", "ok"},
      {"i64", "9223372036854775807", "ok"},
      {"i64", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"i64", "-9223372036854775809", "invalid type: floating point `-9.223372036854776e+18`, expected i64"},
      {"i64", "1500.0", "invalid type: floating point `1500.0`, expected i64"},
      {"i64", "[]", "invalid type: sequence, expected i64"},
      {"i32", "-2147483648", "ok"},
      {"i32", "2147483647", "ok"},
      {"i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"i32", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"i32", "18446744073709551615", "invalid value: integer `18446744073709551615`, expected i32"},
      {"i32", "1000.0", "invalid type: floating point `1000.0`, expected i32"},
      {"i32", "\"1\"", "invalid type: string \"1\", expected i32"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.text);
    EXPECT_EQ(decode_integer(c.type, c.text), c.result);
  }
  // The table above compares texts alone. These two check that the outermost values also arrive
  // unchanged in the target.
  std::uint8_t byte = 0;
  EXPECT_EQ(decode("255", byte), "ok");
  EXPECT_EQ(byte, 255);
  std::int64_t signed_value = 0;
  EXPECT_EQ(decode("-9223372036854775808", signed_value), "ok");
  EXPECT_EQ(signed_value, INT64_MIN);
}

TEST(JsonDecode, FloatsTakeEveryNumber) {
  // A double accepts integers as well and may round them: 18446744073709551615 has no exact double
  // and becomes the nearest one, 2 to the power 64. Strings and null are still refused.
  const struct {
    const char* text;
    double value;
  } kCases[] = {{"5", 5.0}, {"-5", -5.0}, {"1500.7", 1500.7}, {"1e300", 1e300}, {"18446744073709551615", 1.8446744073709552e19}};
  for (const auto& c : kCases) {
    double out = 0;
    EXPECT_EQ(decode(c.text, out), "ok") << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
  EXPECT_EQ(decode_error<double>("\"5\""), "invalid type: string \"5\", expected f64");
  EXPECT_EQ(decode_error<double>("null"), "invalid type: null, expected f64");
}

TEST(JsonDecode, FoundTextsOfOtherValues) {
  EXPECT_EQ(decode_error<bool>("0"), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(decode_error<bool>("{}"), "invalid type: map, expected a boolean");
  EXPECT_EQ(decode_error<bool>(R"("a\"b\\c\n\t\u0001\u007f é")"),
            "invalid type: string \"a\\\"b\\\\c\\n\\t\\u{1}\\u{7f} é\", expected a boolean");
  EXPECT_EQ(decode_error<std::string>("false"), "invalid type: boolean `false`, expected a string");
  EXPECT_EQ(decode_error<std::vector<std::string>>("null"), "invalid type: null, expected a sequence");
  // An element's fault is passed on as it stands, without the index or a mention of the list.
  EXPECT_EQ(decode_error<std::vector<std::string>>(R"(["a",1])"), "invalid type: integer `1`, expected a string");
  // Null empties an optional. Any other value goes to the type inside, so the error asks for a
  // string and does not mention that null would do.
  EXPECT_EQ(decode_error<std::optional<std::string>>("null"), "ok");
  EXPECT_EQ(decode_error<std::optional<std::string>>("1"), "invalid type: integer `1`, expected a string");
}

TEST(JsonDecode, PairsAndPaths) {
  std::pair<std::int32_t, std::int32_t> point;
  ASSERT_EQ(decode("[-5,7]", point), "ok");
  EXPECT_EQ(point, std::make_pair(-5, 7));
  using Point = decltype(point);
  // A pair needs exactly two elements. A wrong count is a length fault, something other than an
  // array is a type fault, and a bad element is reported in its own type's words.
  EXPECT_EQ(decode_error<Point>("[1]"), "invalid length 1, expected a tuple of size 2");
  EXPECT_EQ(decode_error<Point>("[1,2,3]"), "invalid length 3, expected a tuple of size 2");
  EXPECT_EQ(decode_error<Point>(R"({"x":1})"), "invalid type: map, expected a tuple of size 2");
  EXPECT_EQ(decode_error<Point>("[1,\"2\"]"), "invalid type: string \"2\", expected i32");
  std::filesystem::path path;
  ASSERT_EQ(decode(R"("/d/Vid\u00e9os")", path), "ok");
  EXPECT_EQ(path.native(), "/d/Vid\xc3\xa9os");
  EXPECT_EQ(decode_error<std::filesystem::path>("1"), "invalid type: integer `1`, expected a string");
}

TEST(JsonDecode, StringMapKeepsTheLaterOfTwoNames) {
  std::map<std::string, std::string> headers;
  // The second "Referer" overwrites the first, unlike in a record, where a repeated key is an
  // error. Names are compared with their case, so "referer" stays a separate entry.
  ASSERT_EQ(decode(R"({"Referer":"1","Cookie":"c","Referer":"2","referer":"3"})", headers), "ok");
  EXPECT_EQ(headers, (std::map<std::string, std::string>{{"Cookie", "c"}, {"Referer", "2"}, {"referer", "3"}}));
  EXPECT_EQ(decode_error<decltype(headers)>("null"), "invalid type: null, expected a map");
  EXPECT_EQ(decode_error<decltype(headers)>("[]"), "invalid type: sequence, expected a map");
  EXPECT_EQ(decode_error<decltype(headers)>(R"({"A":1})"), "invalid type: integer `1`, expected a string");
}

enum class Shade { Light, Dark, Dim };
constexpr auto enum_names(EnumOf<Shade>) {
  // The names appear in the unknown variant text in the order of these rows.
  return enum_rows<Shade>({{Shade::Light, "light"}, {Shade::Dark, "dark"}, {Shade::Dim, "dim"}});
}
enum class Side { Left, Right };
// With just two names the error says "`left` or `right`" in place of "one of", which is what this
// type is here to check.
constexpr auto enum_names(EnumOf<Side>) { return enum_rows<Side>({{Side::Left, "left"}, {Side::Right, "right"}}); }

TEST(JsonDecode, EnumerationsByNameOrOneKeyMap) {
  // A variant may be a plain string or a map with one key whose value is null or an empty map. The
  // map's members are counted before names are looked up, and repeated keys count separately, so
  // {"dim":null,"dim":null} fails for having two keys.
  const struct {
    const char* text;
    const char* result;
  } kCases[] = {
      {R"("dim")", "ok"},
      {R"({"dim":null})", "ok"},
      {R"({"dim":{}})", "ok"},
      {R"("Dim")", "unknown variant `Dim`, expected one of `light`, `dark`, `dim`"},
      {R"({"Dim":null})", "unknown variant `Dim`, expected one of `light`, `dark`, `dim`"},
      {R"({"dim":1})", "invalid type: integer `1`, expected unit"},
      {R"({"dim":{"a":1}})", "invalid type: map, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"dim":null,"dim":null})", "invalid value: map, expected map with a single key"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"[\"dim\"]", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // Starting from Light, a value the "ok" rows do not expect, proves that decoding wrote Dim.
    Shade shade = Shade::Light;
    EXPECT_EQ(decode(c.text, shade), c.result);
    if (std::string(c.result) == "ok") {
      EXPECT_EQ(shade, Shade::Dim);
    }
  }
  EXPECT_EQ(decode_error<Side>(R"("up")"), "unknown variant `up`, expected `left` or `right`");
}

// Serves both as a list element and as the flattened part of Sample, so one text can hold "flag"
// at two levels.
struct Inner {
  bool flag = false;
  bool operator==(const Inner&) const = default;
};
struct Sample {
  std::string name;
  std::optional<std::string> note;
  // The 7 is what a text without "count" must leave in place. A zero could not be told from a
  // value-initialised field.
  std::uint32_t count = 7;
  std::vector<Inner> inners;
  Inner flat;
  bool operator==(const Sample&) const = default;
};
struct Row {
  std::string a;
  std::optional<std::string> b;
  bool c = true;
  bool operator==(const Row&) const = default;
};

constexpr auto json_rows(JsonOf<Inner>) {
  return json_table<Inner>("struct Inner", JsonForm::ObjectOrArray,
                           json_field<&Inner::flag>("flag", JsonPresence::Required));
}
constexpr auto json_rows(JsonOf<Sample>) {
  // The row order decides which missing field is named first. The flattened part takes its keys
  // from Sample's own object, and with it the array form is refused although ObjectOrArray is
  // given.
  return json_table<Sample>("struct Sample", JsonForm::ObjectOrArray,
                            json_field<&Sample::name>("name", JsonPresence::Required),
                            json_field<&Sample::note>("note", JsonPresence::Optional),
                            json_field<&Sample::count>("count", JsonPresence::Default),
                            json_field<&Sample::inners>("inners", JsonPresence::Required),
                            json_flatten<&Sample::flat>());
}
constexpr auto json_rows(JsonOf<Row>) {
  return json_table<Row>("struct Row", JsonForm::ObjectOrArray, json_field<&Row::a>("a", JsonPresence::Required),
                         json_field<&Row::b>("b", JsonPresence::Optional),
                         json_field<&Row::c>("c", JsonPresence::Default));
}

TEST(JsonDecode, RecordsFollowTheirTable) {
  Sample sample;
  // Unknown keys are skipped whatever they hold, and "Name" is unknown because case counts. The
  // "flag" inside the list goes to the element, the outer one to the flattened part, hence true
  // and false.
  ASSERT_EQ(decode(R"({"x":[1,{"y":2}],"inners":[{"flag":true}],"flag":false,"name":"n","Name":5})", sample), "ok");
  EXPECT_EQ(sample, (Sample{"n", std::nullopt, 7, {Inner{true}}, Inner{false}}));

  // The rows pin the order in which faults are found. Members are decoded in the order of the text
  // and the first fault ends the work, so a bad "count" wins over a later duplicate. Missing
  // fields are looked for next, in table order, and the flattened part is decoded last: {"flag":2}
  // therefore reports the missing `name`, and its own bad value shows up once the other fields are
  // present.
  const struct {
    const char* name;
    const char* text;
    const char* error;
  } kCases[] = {
      {"not an object", R"("x")", "invalid type: string \"x\", expected struct Sample"},
      {"null", "null", "invalid type: null, expected struct Sample"},
      {"first missing field in table order", R"({"flag":true})", "missing field `name`"},
      {"missing after the others were read", R"({"name":"n","flag":true})", "missing field `inners`"},
      {"key given twice", R"({"name":"n","name":"n"})", "duplicate field `name`"},
      {"twice even when null", R"({"note":null,"note":null})", "duplicate field `note`"},
      {"type fault before a later duplicate", R"({"count":-1,"name":"n","name":"n"})",
       "invalid value: integer `-1`, expected u32"},
      {"default refuses null", R"({"count":null})", "invalid type: null, expected u32"},
      {"fault inside a list element", R"({"name":"n","inners":[{"flag":1}]})",
       "invalid type: integer `1`, expected a boolean"},
      {"flattened part after the missing check", R"({"flag":2})", "missing field `name`"},
      {"flattened part read last", R"({"flag":2,"name":"n","inners":[]})",
       "invalid type: integer `2`, expected a boolean"},
      {"flattened part's own duplicate", R"({"flag":true,"flag":true,"name":"n","inners":[]})",
       "duplicate field `flag`"},
      {"no array form with a flattened part", R"(["n"])", "invalid type: sequence, expected struct Sample"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_error<Sample>(c.text), c.error);
  }
}

TEST(JsonDecode, RecordsAsArrays) {
  Row row;
  // In the array form values are matched by position. The last field has a default and may be left
  // off, so two elements are enough and c stays true.
  ASSERT_EQ(decode(R"(["a",null])", row), "ok");
  EXPECT_EQ(row, (Row{"a", std::nullopt, true}));
  ASSERT_EQ(decode(R"(["a","b",false])", row), "ok");
  EXPECT_EQ(row, (Row{"a", "b", false}));
  // An optional field has to hold its place in an array, if only with null, although an object may
  // leave it out.
  EXPECT_EQ(decode_error<Row>(R"(["a"])"), "invalid length 1, expected struct Row with 3 elements");
  EXPECT_EQ(decode_error<Row>(R"([])"), "invalid length 0, expected struct Row with 3 elements");
  // Too many elements are refused as well, in other words than too few: the text gives the count
  // the record can take and not its name.
  EXPECT_EQ(decode_error<Row>(R"(["a",null,true,1])"), "invalid length 4, expected 3 elements in sequence");
  EXPECT_EQ(decode_error<Row>(R"([1])"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(decode_error<Inner>(R"([true,false])"), "invalid length 2, expected 1 element in sequence");
}

}  // namespace
}  // namespace palomerine::base
