/*
 * Checks that the JSON text made for the page is well formed and keeps what was sent. Strings go
 * alone through append_json_string and are compared with expected bytes, or travel inside a whole
 * event through outbound_to_json, where nlohmann::json acts as an independent reader. Doubles are
 * read back with std::from_chars. The last test drives JsonWriter by hand to see where commas
 * fall. The random tests use fixed seeds, so a failing input comes back on the next run.
 */
#include "core/src/bridge/outbound_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>

#include "base/src/utf8.h"
#include "core/src/bridge/outbound_json.h"

namespace palomerine::core::bridge {
namespace {

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(OutboundWriter, EscapesQuotesBackslashesAndControlBytes) {
  const struct {
    const char* name;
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

// Invalid bytes become U+FFFD (ef bf bd). A valid start cut short gives one for the whole piece
// (e2 82), while the overlong slash gives one for each of its two bytes and the surrogate one for
// each of its three.
TEST(OutboundWriter, ReplacesInvalidUtf8) {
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

// Whatever bytes a sender puts into an event, the page gets valid JSON that
// reads back as the sender's text (invalid parts replaced).
TEST(OutboundWriter, EventsWithRandomBytesStayValidJson) {
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 24, '\0');
    // About one byte in four is drawn from the controls below 0x20, so escapes and broken UTF-8
    // often meet in one text.
    for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? random() % 0x20 : random());
    // The same text is both a member's key and a string value, as both must be escaped.
    std::string json = outbound_to_json(Outbound::AudioDevices{
        base::JsonValue::Object{{text, base::JsonValue::Array{text}}}});
    // With exceptions off, a parse error gives a discarded value, and the assertion can print the
    // text.
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    std::string expected = base::to_valid_utf8(text);
    EXPECT_EQ(parsed["devices"].begin().key(), expected);
    EXPECT_EQ(parsed["devices"].begin().value()[0], expected);
  }
}

// A number that the page reads back must be the very double that was sent.
TEST(OutboundWriter, FiniteDoublesReadBackExactly) {
  std::mt19937_64 random(3);
  std::vector<double> values = {0.0, -0.0, 1500.0, 0.1, 1e15, 1e16, 1e-5, 1e-6,
                                5e-324, 2.2250738585072014e-308, 1.7976931348623157e308};
  while (values.size() < 100'000) {
    double value = std::bit_cast<double>(random());
    // NaN and the infinities are left out: JSON has no number for them.
    if (std::isfinite(value)) values.push_back(value);
  }
  for (double value : values) {
    std::string json = outbound_to_json(Outbound::VideoAspect{value});
    constexpr std::string_view kPrefix = R"({"type":"video-aspect","aspect":)";
    ASSERT_EQ(json.substr(0, kPrefix.size()), kPrefix);
    ASSERT_EQ(json.back(), '}');
    std::string_view number(json.data() + kPrefix.size(), json.size() - kPrefix.size() - 1);
    double back = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), back);
    ASSERT_TRUE(error == std::errc() && end == number.data() + number.size()) << number;
    // Compared as bits, because == would accept 0.0 for -0.0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << number;
  }
}

TEST(OutboundWriter, PutsCommasOnlyBetweenMembersAndElements) {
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

}  // namespace
}  // namespace palomerine::core::bridge
