#include "base/src/path_text.h"

#include <gtest/gtest.h>

namespace palomerine::base {
namespace {

TEST(PathText, KeepsValidNamesAndRepairsOthers) {
  const struct {
    const char* name;
    std::filesystem::path path;
    std::string text;
  } kCases[] = {
      {"plain", "/home/ana/Vidéos/a b.mkv", "/home/ana/Vidéos/a b.mkv"},
      {"relative", "downloads/part", "downloads/part"},
      {"Latin-1 byte", "/tmp/caf\xE9.mkv", "/tmp/caf\xEF\xBF\xBD.mkv"},
      {"cut character", "/tmp/\xE2\x82", "/tmp/\xEF\xBF\xBD"},
      {"empty", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_text(c.path), c.text);
  }
}

}  // namespace
}  // namespace palomerine::base
