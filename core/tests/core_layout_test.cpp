// core_layout_test.cpp: the folders of core/src include one another one way
// only (tests/rig/folder_layout.h says why).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rig/folder_layout.h"

namespace palomerine::core {
namespace {

TEST(CoreLayout, NoFolderIncludesAFolderThatIncludesItBack) {
  const rig::FolderGraph graph = rig::folder_includes(PALOMERINE_SOURCE_DIR, "core/src");
  ASSERT_TRUE(graph.count("player") && graph.count("external")) << "core/src not found under " << PALOMERINE_SOURCE_DIR;
  EXPECT_EQ(rig::folder_knots(graph), std::vector<std::string>{});
}

}  // namespace
}  // namespace palomerine::core
