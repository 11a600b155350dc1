// app_layout_test.cpp: the folders of app/src include one another one way
// only (tests/rig/folder_layout.h says why).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rig/folder_layout.h"

namespace palomerine::app {
namespace {

TEST(AppLayout, NoFolderIncludesAFolderThatIncludesItBack) {
  const rig::FolderGraph graph = rig::folder_includes(PALOMERINE_SOURCE_DIR, "app/src");
  ASSERT_TRUE(graph.count("shell") && graph.count("main")) << "app/src not found under " << PALOMERINE_SOURCE_DIR;
  EXPECT_EQ(rig::folder_knots(graph), std::vector<std::string>{});
}

// The window knows nothing of start-up or of the services behind it.
TEST(AppLayout, TheShellReachesNeitherMainNorTheServices) {
  const rig::FolderGraph graph = rig::folder_includes(PALOMERINE_SOURCE_DIR, "app/src");
  for (const char* outward : {"main", "services", "updates", "media"}) {
    EXPECT_FALSE(graph.at("shell").count(outward)) << "shell includes " << outward;
  }
}

}  // namespace
}  // namespace palomerine::app
