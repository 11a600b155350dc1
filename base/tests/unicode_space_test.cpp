// unicode_space_test.cpp: which characters count as white space, where they
// start and at the ends.
#include "base/src/unicode_space.h"

#include <gtest/gtest.h>

#include <string>

namespace palomerine::base {
namespace {

TEST(UnicodeSpace, TrimsOnlyWhiteSpaceAtTheEnds) {
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } kCases[] = {
      {" \t\r\n\v\fx y\u2003\u0085", "x y"},
      {"\u1680\u2000\u200a\u2028\u202f\u205fx", "x"},
      {"\u200bx\u200b", "\u200bx\u200b"},      // zero width space is no white space
      {"\u00a0\u00a0", ""},
      {"x\xe2\x80", "x\xe2\x80"},               // a broken sequence at the end stays
      {"\xc2 x \xc2", "\xc2 x \xc2"},           // a lone lead byte is no space
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(trim_unicode_space(c.text), c.trimmed);
  }
}

TEST(UnicodeSpace, TrimsTheEndOnly) {
  EXPECT_EQ(trim_unicode_space_end(" a b \t\n"), " a b");
  EXPECT_EQ(trim_unicode_space_end("x\u0085\u1680\u200a\u202f\u205f"), "x");
  EXPECT_EQ(trim_unicode_space_end("x\u200b"), "x\u200b");  // zero width space is no white space
  EXPECT_EQ(trim_unicode_space_end("\xe2\x80"), "\xe2\x80");  // a cut character stays
  EXPECT_EQ(trim_unicode_space_end("\n"), "");
}

// Every white space character in UTF-8, and the bytes around them that are
// not: other characters of the same lead bytes, cut and broken sequences,
// and forms that would decode to a space if the lead byte were not checked.
TEST(UnicodeSpace, LengthOfTheSpaceAtAPosition) {
  const struct {
    std::string_view text;
    std::size_t pos;
    std::size_t length;
  } kCases[] = {
      {" ", 0, 1},           {"\t", 0, 1},           {"\r", 0, 1},           {"x\v", 1, 1},
      {"\u0085", 0, 2},      {"\u00a0", 0, 2},       {"\u1680", 0, 3},       {"\u2000", 0, 3},
      {"\u200a", 0, 3},      {"\u2028", 0, 3},       {"\u2029", 0, 3},       {"\u202f", 0, 3},
      {"\u205f", 0, 3},      {"\u3000", 0, 3},       {"ab \u3000", 2, 1},    {"ab \u3000", 3, 3},
      {"", 0, 0},            {"x", 0, 0},            {" ", 1, 0},            {" ", 5, 0},
      {"\u0084", 0, 0},      {"\u00a1", 0, 0},       {"\u200b", 0, 0},       {"\u2027", 0, 0},
      {"\u3001", 0, 0},      {"\x1c", 0, 0},         {"\x7f", 0, 0},
      {"\u00a0", 1, 0},      // a continuation byte starts nothing
      {"\xc2", 0, 0},        {"\xe2\x80", 0, 0},     {"\xc2 ", 0, 0},        {"\xe3\x80" "a", 0, 0},
      {"\xc0\xa0", 0, 0},    {"\xe0\x80\xa0", 0, 0},  // overlong spaces are no spaces
      {"\x85", 0, 0},        {"\xa0", 0, 0},          // nor are the code points' Latin-1 bytes
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pos));
    EXPECT_EQ(unicode_space_length(c.text, c.pos), c.length);
  }
  EXPECT_TRUE(has_unicode_space("a\u3000b"));
  EXPECT_TRUE(has_unicode_space("end "));
  EXPECT_FALSE(has_unicode_space("x\xc2"));  // cut short
  EXPECT_FALSE(has_unicode_space("caf\u00e9"));
}

}  // namespace
}  // namespace palomerine::base
