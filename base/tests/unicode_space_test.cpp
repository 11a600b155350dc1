// unicode_space_test.cpp: which characters count as white space at the ends.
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

}  // namespace
}  // namespace palomerine::base
