// core_layout_test.cpp: the folders of core/src include one another one way
// only (tests/rig/folder_layout.h says why), and the two players stand side by
// side on the layer both share: core/src/player includes neither player's
// folder, and core/src/embedded and core/src/external do not include each
// other.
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

TEST(CoreLayout, ThePlayersStandApartOnTheSharedLayer) {
  const rig::FolderGraph graph = rig::folder_includes(PALOMERINE_SOURCE_DIR, "core/src");
  const struct {
    const char* from;
    const char* to;
  } kApart[] = {
      {"player", "embedded"}, {"player", "external"}, {"embedded", "external"}, {"external", "embedded"}};
  for (const auto& c : kApart) {
    const auto edges = graph.find(c.from);
    ASSERT_NE(edges, graph.end()) << "no core/src/" << c.from;
    const auto file = edges->second.find(c.to);
    if (file != edges->second.end()) ADD_FAILURE() << c.from << " includes " << c.to << " (" << file->second << ")";
  }
  // Both players are built over the shared layer.
  EXPECT_TRUE(graph.at("embedded").count("player"));
  EXPECT_TRUE(graph.at("external").count("player"));
}

}  // namespace
}  // namespace palomerine::core
