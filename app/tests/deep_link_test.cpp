// deep_link_test.cpp: recognising deep links.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/src/platform/linux/deep_link.h"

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

}  // namespace
}  // namespace palomerine::app::platform
