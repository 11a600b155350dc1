// json_writer_test.cpp: escapes, repaired UTF-8, numbers and separators.
#include "base/src/json_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>

#include "base/src/utf8.h"

namespace palomerine::base {
namespace {

// The result includes the surrounding quotes, so an empty text gives two quote characters.
std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControlBytes) {
  const struct {
    const char* name;
    // A std::string rather than a char pointer, so that a text may hold a NUL byte; that row
    // passes its length of 3 because the pointer constructor would stop after "a".
    std::string text;
    std::string json;
  } kCases[] = {
      {"quote, backslash, line feed, 0x01, slash, accent", "say \"hi\"\\\n\x01/caf\xc3\xa9",
       "\"say \\\"hi\\\"\\\\\\n\\u0001/caf\xc3\xa9\""},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
      {"other controls", "\x0b\x0e\x1f", R"("\u000b\u000e\u001f")"},
      {"DEL and above stay", "\x7f~", "\"\x7f~\""},
      {"line separator stays", "\xe2\x80\xa8", "\"\xe2\x80\xa8\""},
      {"empty", "", R"("")"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_string(c.text), c.json);
  }
}

// The number of replacement characters matters. A cut-off but so far valid sequence such as E2 82
// becomes one, while C0 AF gives two and ED A0 80 gives three, because C0 can never start a
// character and A0 may not follow ED.
TEST(JsonWriter, ReplacesInvalidUtf8) {
  const struct {
    const char* name;
    std::string text;
    std::string json;
  } kCases[] = {
      {"stray byte", "a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"cut-off character at the end", "\xe2\x82", "\"\xef\xbf\xbd\""},
      {"overlong slash", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"escapes still apply", "\"\xff\n", "\"\\\"\xef\xbf\xbd\\n\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_string(c.text), c.json);
  }
}

// Whatever bytes a caller writes, the text is valid JSON that reads back as
// the caller's text (invalid parts replaced).
TEST(JsonWriter, RandomBytesStayValidJson) {
  // A fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 24, '\0');
    // About a quarter of the bytes are forced below 0x20, so escapes come up often even in these
    // short texts of 0 to 23 bytes. The rest may be any byte, which makes invalid UTF-8 common.
    for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? random() % 0x20 : random());
    std::string json;
    JsonWriter w(json);
    w.begin_object();
    // The same text goes in as a key and as a value, so both paths must escape and repair it
    // alike.
    w.key(text);
    w.begin_array();
    w.string(text);
    w.end_array();
    w.end_object();
    // The false turns exceptions off: a syntax error comes back as a discarded value, and the
    // assertion can then print the offending text.
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    std::string expected = to_valid_utf8(text);
    EXPECT_EQ(parsed.begin().key(), expected);
    EXPECT_EQ(parsed.begin().value()[0], expected);
  }
}

// A number read back must be the very double that was written.
TEST(JsonWriter, FiniteDoublesReadBackExactly) {
  std::mt19937_64 random(3);
  // Edge cases that random bits would hardly hit: both zeros, the neighbours of the switch to
  // exponent form, the smallest subnormal, the smallest normal and the largest double.
  std::vector<double> values = {0.0, -0.0, 1500.0, 0.1, 1e15, 1e16, 1e-5, 1e-6,
                                5e-324, 2.2250738585072014e-308, 1.7976931348623157e308};
  while (values.size() < 100'000) {
    double value = std::bit_cast<double>(random());
    // NaN and infinities are skipped because they are written as null and have no number to read
    // back.
    if (std::isfinite(value)) values.push_back(value);
  }
  for (double value : values) {
    std::string json;
    JsonWriter(json).number(value);
    std::string_view number(json);
    double back = 0;
    // from_chars stops at the first byte it cannot use, so the end pointer must be checked as well
    // as the error code; otherwise trailing rubbish would pass.
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), back);
    ASSERT_TRUE(error == std::errc() && end == number.data() + number.size()) << number;
    // Comparing bits instead of values keeps -0.0 apart from 0.0, which compare equal as doubles.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << number;
  }
}

// Empty containers are the hard case: after [] or {} closes, the writer must remember that the
// outer array already has an element. A value right after its key must get no comma, and null for
// NAN counts as a value like the others.
TEST(JsonWriter, PutsCommasOnlyBetweenMembersAndElements) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.begin_array();
  w.end_array();
  w.integer(-1);
  w.begin_object();
  w.end_object();
  w.null();
  w.end_array();
  w.key("b");
  w.boolean(false);
  w.key("c");
  w.number(NAN);
  w.end_object();
  EXPECT_EQ(out, R"({"a":[[],-1,{},null],"b":false,"c":null})");
}

// The filter sees the values written through it only, never keys or plain
// strings; what it gives is escaped like any text.
TEST(JsonWriter, AFilterRewritesTheFilteredStringsOnly) {
  // A rewritten text holds quotes on purpose, to show that the filter's result is still escaped.
  // The stars follow the input's length: "my pw" has 5 bytes and gives 5.
  const JsonTextFilter hide = [](std::string_view text) -> std::optional<std::string> {
    if (text.find("pw") == std::string_view::npos) return std::nullopt;
    return "hidden \"" + std::string(text.size(), '*') + "\"";
  };
  std::string out;
  JsonWriter w(out, hide);
  w.begin_object();
  w.key("pw");
  w.filtered_string("my pw");
  w.key("list");
  w.begin_array();
  w.filtered_string("kept");
  w.filtered_string("pw");
  // Same text as the call above but through string(), so it must come out untouched.
  w.string("pw");
  w.end_array();
  w.end_object();
  EXPECT_EQ(out, R"({"pw":"hidden \"*****\"","list":["kept","hidden \"**\"","pw"]})");
  // Without a filter it writes them as they are.
  std::string plain;
  JsonWriter unfiltered(plain);
  unfiltered.filtered_string("my pw");
  EXPECT_EQ(plain, R"("my pw")");
}

}  // namespace
}  // namespace palomerine::base
