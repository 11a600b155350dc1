// deep_link_test.cpp: recognising deep links and trimming Unicode white space.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/src/platform/linux/deep_link.h"
#include "app/src/platform/linux/unicode_space.h"

namespace palomerine::app::platform {
namespace {

TEST(DeepLink, Table) {
  const std::string body_8192 = "palomerine:" + std::string(8192 - 11, 'a');
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> link;
  } kCases[] = {
      {"scheme alone", "palomerine:", "palomerine:"},
      {"mixed case, spaces around", "  PaLoMeRiNe://open?id=tt1 \n", "PaLoMeRiNe://open?id=tt1"},
      {"Unicode spaces around", "\u00a0\u3000palomerine:x\u2029\u0085", "palomerine:x"},
      {"inner spaces kept", "palomerine:a b", "palomerine:a b"},
      {"one more letter", "palomerinex:foo", std::nullopt},
      {"other scheme", "https://palomerine.app/x", std::nullopt},
      {"no colon", "palomerine", std::nullopt},
      {"short scheme", "palomerin:", std::nullopt},
      {"non-ASCII letter of the same length", "palomer\u00edne:", std::nullopt},
      {"empty", "", std::nullopt},
      {"spaces only", " \t ", std::nullopt},
      {"exactly 8192 bytes", body_8192, body_8192},
      {"8192 bytes once trimmed", "  " + body_8192 + "\n", body_8192},
      {"8193 bytes", body_8192 + "a", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_deep_link(c.text), c.link);
  }
}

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
}  // namespace palomerine::app::platform
