/*
 * Checks the JSON reader on its own: which texts it refuses and at what position, how it sorts
 * numbers into kinds, and what it keeps of objects. The limits on nesting and on the number of
 * values are tested at their edges, the latter both through JsonReadOptions and with the default.
 * A recording JsonRootCheck shows when the reader calls back for the root's members and that a
 * refusal ends the reading at once. Repeated keys are kept here, so it is left to the users of the
 * value to refuse them or to pick one.
 */
#include "base/src/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace palomerine::base {
namespace {

std::string error_of(std::string_view text, const JsonReadOptions& options = {}) {
  auto read = read_json(text, options);
  // No error text looks like this, so a text that was read by mistake fails the comparison
  // visibly.
  if (read.has_value()) return "(read)";
  return json_error_text(read.error());
}

TEST(JsonReader, RefusesBadTextWithPosition) {
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } kCases[] = {
      {"empty text", "", "EOF while parsing a value at line 1 column 0"},
      {"white space only", " \t\r\n ", "EOF while parsing a value at line 2 column 1"},
      {"text after the value", "{} x", "trailing characters at line 1 column 4"},
      {"second value", "1 2", "trailing characters at line 1 column 3"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"comment", "/* c */ 1", "expected value at line 1 column 1"},
      {"unquoted word", "\n\n  x", "expected value at line 3 column 3"},
      {"NaN", "NaN", "expected value at line 1 column 1"},
      {"cut literal", "tru", "expected value at line 1 column 3"},
      {"bare minus", "-", "invalid number at line 1 column 1"},
      {"leading zero", "01", "trailing characters at line 1 column 2"},
      {"too large for a double", "1e400", "number out of range at line 1 column 5"},
      {"open array", "[", "EOF while parsing a value at line 1 column 1"},
      {"open array after a value", "[1", "EOF while parsing a list at line 1 column 2"},
      {"open object", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"no value after key", "{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"open string", "\"abc", "EOF while parsing a string at line 1 column 4"},
      {"trailing comma in object", "{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"number as key", "{1:2}", "key must be a string at line 1 column 2"},
      {"trailing comma in array", "[1,]", "expected value at line 1 column 4"},
      {"no colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"no comma in array", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"no comma in object", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 10"},
      {"raw control character", "\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"invalid UTF-8", "\"a\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"overlong UTF-8", "\"\xC0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"bad escape", "\"\\x\"", "invalid escape at line 1 column 3"},
      {"short unicode escape", "\"\\u12\"", "invalid escape at line 1 column 6"},
      {"lone surrogate", "\"\\ud800\"", "lone surrogate in hex escape at line 1 column 8"},
      {"NUL byte after the value", std::string("{} \0 x", 6), "trailing characters at line 1 column 4"},
      {"NUL byte after a number", std::string("1\0", 2), "trailing characters at line 1 column 2"},
      {"NUL byte inside a string", std::string("\"\0\"", 3),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"NUL byte before the value", std::string("\0{}", 3), "EOF while parsing a value at line 1 column 1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.text), c.error);
  }
}

TEST(JsonReader, NumbersKeepTheirKind) {
  // A number without fraction or exponent is Unsigned from zero up and Signed below, as long as it
  // fits 64 bits. Everything else becomes a Float, so one step past either limit changes the kind
  // and loses exactness instead of failing.
  const struct {
    const char* text;
    JsonValue::Kind kind;
  } kCases[] = {
      {"0", JsonValue::Kind::Unsigned},
      {"18446744073709551615", JsonValue::Kind::Unsigned},
      {"-1", JsonValue::Kind::Signed},
      {"-9223372036854775808", JsonValue::Kind::Signed},
      {"-0", JsonValue::Kind::Float},  // no integer type holds minus zero
      {"18446744073709551616", JsonValue::Kind::Float},
      {"-9223372036854775809", JsonValue::Kind::Float},
      {"2.0", JsonValue::Kind::Float},
      {"1e3", JsonValue::Kind::Float},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto read = read_json(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read.value().kind(), c.kind);
  }
  EXPECT_EQ(std::get<std::uint64_t>(read_json("18446744073709551615").value().value), UINT64_MAX);
  EXPECT_EQ(std::get<std::int64_t>(read_json("-9223372036854775808").value().value), INT64_MIN);
  // Minus zero equals zero in a comparison, so the sign bit has to be asked for.
  EXPECT_TRUE(std::signbit(std::get<double>(read_json("-0").value().value)));
  EXPECT_EQ(std::get<double>(read_json("1.5e-3").value().value), 0.0015);
}

TEST(JsonReader, ObjectsKeepEveryMemberInOrder) {
  auto read = read_json(R"({"b":1,"a":[true,null],"b":"x\u00e9\ud83c\udfb5"})");
  ASSERT_TRUE(read.has_value());
  const auto* members = read.value().as_object();
  ASSERT_NE(members, nullptr);
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[0].key, "b");
  EXPECT_EQ((*members)[1].key, "a");
  EXPECT_EQ((*members)[2].key, "b");
  EXPECT_EQ(*(*members)[2].value.as_string(), "x\xC3\xA9\xF0\x9F\x8E\xB5");
  const auto* items = (*members)[1].value.as_array();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_TRUE(*(*items)[0].as_bool());
  EXPECT_TRUE((*items)[1].is_null());
}

// The lenient lookup: the last of a repeated key, of whatever kind; no member
// through a value that is no object, nor by a key that differs in case.
TEST(JsonReader, LenientMemberLookupTakesTheLastOfARepeatedKey) {
  auto read = read_json(R"({"b":1,"a":{"b":2},"b":"x","B":3,"n":"y","n":null})");
  ASSERT_TRUE(read.has_value());
  const JsonValue& object = read.value();
  ASSERT_NE(json_member(object, "b"), nullptr);
  EXPECT_EQ(*json_member(object, "b")->as_string(), "x");
  ASSERT_NE(json_member(object, "n"), nullptr);
  EXPECT_TRUE(json_member(object, "n")->is_null());
  EXPECT_EQ(json_member(object, "c"), nullptr);
  EXPECT_EQ(json_member(*json_member(object, "a"), "b")->kind(), JsonValue::Kind::Unsigned);
  EXPECT_EQ(json_member(*json_member(object, "B"), "b"), nullptr);  // a number has no members
  // An array that contains the text "b" still has no member "b".
  EXPECT_EQ(json_member(JsonValue(JsonValue::Array{JsonValue(std::string("b"))}), "b"), nullptr);
  EXPECT_TRUE(json_text_is(json_member(object, "b"), "x"));
  EXPECT_FALSE(json_text_is(json_member(object, "b"), "X"));
  EXPECT_FALSE(json_text_is(json_member(object, "n"), "y"));  // the later null counts
  // A null pointer is accepted, so a lookup's result can be passed on unchecked. A missing member
  // does not equal the empty text.
  EXPECT_FALSE(json_text_is(nullptr, ""));
}

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonReader, NestingStopsAfter128Levels) {
  EXPECT_TRUE(read_json(nested(128)).has_value());
  EXPECT_EQ(error_of(nested(129)), "recursion limit exceeded at line 1 column 129");
  // Far deeper text fails the same way, without recursion on the stack.
  EXPECT_EQ(error_of(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 129");
  // The object takes the first level, so the 128th bracket is level 129. It stands after the five
  // bytes of {"a": and so at column 133.
  EXPECT_EQ(error_of("{\"a\":" + nested(128) + "}"), "recursion limit exceeded at line 1 column 133");
}

TEST(JsonReader, BoundsTheNumberOfValues) {
  JsonReadOptions options;
  options.max_values = 4;
  // The array counts too: with its three numbers it makes four values, just what is allowed. One
  // more number is refused at the byte after it, column 9.
  EXPECT_TRUE(read_json("[1,2,3]", options).has_value());
  EXPECT_EQ(error_of("[1,2,3,4]", options), "too many values at line 1 column 9");
  std::string many = "[";
  // These 1,048,577 zeros and the array around them exceed the default limit. Comparing the first
  // 15 characters leaves the position open.
  for (int i = 0; i < (1 << 20); ++i) many += "0,";
  many += "0]";
  EXPECT_EQ(error_of(many).substr(0, 15), "too many values");
}

TEST(JsonReader, ReadsLongStrings) {
  const std::string payload(10 * 1024 * 1024, 'a');
  auto read = read_json("\"" + payload + "\"");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read.value().as_string()->size(), payload.size());
}

// Records what the root check sees; fails on the key or value named.
class Recorder final : public JsonRootCheck {
 public:
  std::vector<std::string> seen;
  // No test uses "-" as a key, so a Recorder refuses nothing until one of these fields is set.
  std::string refuse_key = "-";
  std::string refuse_value = "-";
  bool refuse_root = false;

  Failure root_not_object(const JsonValue&) override {
    seen.push_back("not object");
    return refuse_root ? Failure("not an object") : std::nullopt;
  }
  Failure root_key(std::string_view key) override {
    // The key arrives as a view, so it is copied to outlast the text it points into.
    seen.push_back("key " + std::string(key));
    return key == refuse_key ? Failure("bad key") : std::nullopt;
  }
  Failure root_member(std::string_view key, const JsonValue&) override {
    seen.push_back("member " + std::string(key));
    return key == refuse_value ? Failure("bad value") : std::nullopt;
  }
  Failure root_end() override {
    seen.push_back("end");
    return std::nullopt;
  }
};

TEST(JsonReader, RootCheckSeesRootMembersAsTheyAreRead) {
  Recorder recorder;
  JsonReadOptions options;
  // The options hold a plain pointer, so the recorder has to live until the reading is done.
  // Further down the same options are pointed at a new recorder before each use.
  options.root_check = &recorder;
  ASSERT_TRUE(read_json(R"({"a":{"b":1},"c":[2]})", options).has_value());
  // Each key is reported before its value is read and each member after it. The inner "b" is
  // absent because it does not belong to the root.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"key a", "member a", "key c", "member c", "end"}));

  // A refusal stops the scan where it stands, before later faults.
  Recorder keys;
  keys.refuse_key = "c";
  options.root_check = &keys;
  // The text also breaks off after a comma, but the refusal comes first, at the byte after the
  // key.
  EXPECT_EQ(error_of(R"({"a":1,"c":2,)", options), "bad key at line 1 column 11");
  Recorder values;
  values.refuse_value = "a";
  options.root_check = &values;
  EXPECT_EQ(error_of(R"({"a":"x", ])", options), "bad value at line 1 column 9");
  // A number is reported like the string above, at the byte after its end: the 12 ends at column
  // 7, the refusal stands at 8.
  EXPECT_EQ(error_of(R"({"a":12 ,)", options), "bad value at line 1 column 8");
  Recorder roots;
  roots.refuse_root = true;
  options.root_check = &roots;
  // An array is refused at its opening bracket, before any element is read, so the cut text does
  // not matter. The null below has to be read whole first, hence column 5, but is still refused
  // before the stray "x" is seen.
  EXPECT_EQ(error_of("[1,", options), "not an object at line 1 column 1");
  EXPECT_EQ(error_of("null x", options), "not an object at line 1 column 5");
}

}  // namespace
}  // namespace palomerine::base
