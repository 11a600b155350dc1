// text_escapes_test.cpp: what our writers quote reads back as it was.
#include "base/src/text_escapes.h"

#include <gtest/gtest.h>

#include <string>

#include "base/src/json_errors.h"
#include "base/src/json_writer.h"

namespace palomerine::base {
namespace {

// The text between a writer's quotes, its escapes read back.
std::string read_back(std::string_view quoted) {
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (std::size_t pos = 0; pos < inner.size();) {
    if (const std::optional<BackslashEscape> escape = backslash_escape_at(inner, pos)) {
      out += escape->text();
      pos += escape->length;
    } else {
      out += inner[pos++];
    }
  }
  return out;
}

TEST(TextEscapes, WhatOurWritersQuoteReadsBackAsItWas) {
  std::string every_ascii;
  for (int byte = 0; byte < 0x80; ++byte) every_ascii += static_cast<char>(byte);
  for (const std::string& text : {every_ascii, std::string("CORP\\jdoe \"Pw\"\tJ\xC3\xB6rg \xE2\x82\xAC \xF0\x9F\x8E\xAC")}) {
    std::string json;
    append_json_string(json, text);
    EXPECT_EQ(read_back(json), text);
    EXPECT_EQ(read_back(quoted_text(text)), text);
  }
}

TEST(TextEscapes, EscapesAndWhatIsNone) {
  const struct {
    std::string_view text;
    std::string_view reads;  // "" when no escape starts there
    std::size_t length;
  } kCases[] = {
      {"\\u00e9", "\xC3\xA9", 6},      {"\\u20AC!", "\xE2\x82\xAC", 6}, {"\\u{1f3ac}", "\xF0\x9F\x8E\xAC", 9},
      {"\\u{10FFFF}", "\xF4\x8F\xBF\xBF", 10}, {"\\/", "/", 2},         {"\\0", std::string_view("\0", 1), 2},
      {"\\ud83c\\udfac", "", 0},        {"\\u{110000}", "", 0},           {"\\u{1234567}", "", 0},
      {"\\u{}", "", 0},                 {"\\u12", "", 0},                 {"\\x41", "", 0},
      {"\\", "", 0},                    {"a", "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::optional<BackslashEscape> escape = backslash_escape_at(c.text, 0);
    EXPECT_EQ(escape ? escape->text() : std::string_view(), c.reads);
    EXPECT_EQ(escape ? escape->length : 0, c.length);
  }
}

TEST(TextEscapes, AnEscapeACutFellIn) {
  for (const std::string_view tail : {"\\", "\\u", "\\u00", "\\u00E", "\\u{", "\\u{1f3a", "%", "%C"}) {
    EXPECT_TRUE(is_cut_escape(tail)) << tail;
  }
  for (const std::string_view tail : {"", "\\n", "\\u00e9", "\\u{1f3ac}", "\\ux", "%C3", "%G", "x"}) {
    EXPECT_FALSE(is_cut_escape(tail)) << tail;
  }
}

}  // namespace
}  // namespace palomerine::base
