// char_class_test.cpp: every byte against the ASCII classes, so a class that
// takes a neighbour of its range ("/" and ":" beside the digits, "@" "[" "`"
// "{" beside the letters, "g" beside the hex letters) or a byte of a longer
// UTF-8 character is caught; the C1 test and the trim at the edges of a text.
#include "base/src/char_class.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace palomerine::base {
namespace {

using namespace std::string_view_literals;

TEST(CharClass, EveryByte) {
  const std::string_view kDigits = "0123456789";
  const std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string_view kHex = "0123456789abcdef";
  const std::string_view kPunctuation = R"(!"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)";
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    SCOPED_TRACE(byte);
    const bool digit = kDigits.find(c) != std::string_view::npos;
    const bool letter = kLetters.find(c) != std::string_view::npos;
    const std::size_t hex = kHex.find(static_cast<char>(byte >= 'A' && byte <= 'F' ? byte + 32 : byte));
    EXPECT_EQ(is_ascii_digit(c), digit);
    EXPECT_EQ(is_ascii_letter(c), letter);
    EXPECT_EQ(is_ascii_alnum(c), digit || letter);
    EXPECT_EQ(ascii_hex_value(c), hex == std::string_view::npos ? -1 : static_cast<int>(hex));
    EXPECT_EQ(is_ascii_hex(c), hex != std::string_view::npos);
    EXPECT_EQ(is_ascii_control(c), byte < 0x20 || byte == 0x7F);
    EXPECT_EQ(is_printable_ascii(c), byte >= 0x20 && byte < 0x7F);
    EXPECT_EQ(is_ascii_punctuation(c), kPunctuation.find(c) != std::string_view::npos);
  }
  EXPECT_TRUE(all_ascii_digits(""));
  EXPECT_TRUE(all_ascii_digits("0123456789"));
  EXPECT_FALSE(all_ascii_digits("12 "));
  EXPECT_FALSE(all_ascii_digits("\xD9\xA3"));  // an Arabic-Indic digit is no ASCII digit
}

TEST(CharClass, C1ControlsAndTrim) {
  const struct {
    std::string_view text;
    std::size_t pos;
    bool c1;
  } kC1[] = {
      {"\xC2\x80", 0, true},        // U+0080
      {"\xC2\x9F", 0, true},        // U+009F
      {"a\xC2\x85", 1, true},       // NEL
      {"\xC2\xA0", 0, false},       // no-break space follows the C1 range
      {"\xC2\x7F", 0, false},       // not a continuation byte
      {"\xC2", 0, false},           // cut short at the end
      {"\xC2\x80", 1, false},       // a continuation byte alone starts nothing
      {"\xE2\x80\x85", 1, false},   // inside U+2005
  };
  for (const auto& c : kC1) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pos));
    EXPECT_EQ(is_c1_control_at(c.text, c.pos), c.c1);
  }
  EXPECT_TRUE(has_control_character("a\tb"));
  EXPECT_TRUE(has_control_character("end\x7F"));
  EXPECT_TRUE(has_control_character("x\xC2\x9Fy"));
  EXPECT_FALSE(has_control_character("caf\xC3\xA9 \xC2\xA0"));

  const struct {
    std::string_view text;
    std::string_view trimmed;
  } kTrim[] = {
      {"", ""},
      {" \t\n\r\x01\x1F", ""},
      {"\0 http://h/ a \x7F \x0B"sv, "http://h/ a \x7F"},  // DEL is no edge
      {"\xC2\xA0x\xC2\x85", "\xC2\xA0x\xC2\x85"},  // nor are Unicode spaces and C1 controls
  };
  for (const auto& c : kTrim) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_c0_and_space(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace palomerine::base
