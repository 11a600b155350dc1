// desktop_files_test.cpp: the desktop's files in app/desktop/ name the
// application as the program names itself (its program name, the media
// controls' desktop entry), so that a desktop matches the window, the media
// controls and the software centre's listing to one entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/src/platform/linux/application_id.h"
#include "app/tests/temp_dir.h"

namespace palomerine::app::testing {
namespace {

const std::filesystem::path kDesktopDir = std::filesystem::path(PALOMERINE_SOURCE_DIR) / "app/desktop";

// The value of `key` in the desktop entry's text, "" when it has none.
std::string entry_value(const std::string& entry, const std::string& key) {
  const std::size_t at = entry.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 2;
  return entry.substr(start, entry.find('\n', start) - start);
}

TEST(DesktopFiles, TheEntryTheIconAndTheMetadataAreNamedByTheApplicationId) {
  const std::string id = platform::kApplicationId;
  const std::string entry = read_file(kDesktopDir / (id + ".desktop"));
  ASSERT_FALSE(entry.empty()) << "app/desktop/" << id << ".desktop";
  EXPECT_EQ(entry_value(entry, "Icon"), id);
  EXPECT_EQ(entry_value(entry, "StartupWMClass"), id);
  EXPECT_TRUE(std::filesystem::is_regular_file(kDesktopDir / (id + ".svg")));

  const std::string metainfo = read_file(kDesktopDir / (id + ".metainfo.xml.in"));
  EXPECT_NE(metainfo.find("<id>" + id + "</id>"), std::string::npos);
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"), std::string::npos);
  EXPECT_NE(metainfo.find("<icon type=\"stock\">" + id + "</icon>"), std::string::npos);
}

}  // namespace
}  // namespace palomerine::app::testing
