// ascii_case_test.cpp: only A-Z and a-z fold; every other byte, the ASCII
// signs beside the letters and the bytes of longer UTF-8 characters among
// them, stays as it is and compares exactly.
#include "base/src/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace palomerine::base {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  const struct {
    std::string text;
    std::string lower;
    std::string upper;
  } kCases[] = {
      {"", "", ""},
      {"HTTPS://Host.Example", "https://host.example", "HTTPS://HOST.EXAMPLE"},
      // Next to the letters: @ [ ` { sit 0x20 apart, as the cases do.
      {"@[`{", "@[`{", "@[`{"},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9"},  // É and é stay, only t folds
      {std::string("A\0b", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ascii_lowercase(c.text), c.lower);
    EXPECT_EQ(ascii_uppercase(c.text), c.upper);
  }
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    EXPECT_EQ(ascii_lower(c), byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c) << byte;
    EXPECT_EQ(ascii_upper(c), byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : c) << byte;
  }
}

TEST(AsciiCase, EqualsIgnoringCase) {
  const struct {
    std::string_view a, b;
    bool equal;
  } kCases[] = {
      {"", "", true},
      {"Authorization", "aUTHORIZATION", true},
      {"no_proxy", "NO_PROXY", true},
      {"location", "locations", false},
      {"@", "`", false},                       // one bit apart, but not letters
      {"[x", "{X", false},
      {"\xC3\x89", "\xC3\xA9", false},         // É is not é: only ASCII folds
      {"level\xC3\xA9", "LEVEL\xC3\xA9", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal);
    EXPECT_EQ(equals_ignoring_ascii_case(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace palomerine::base
