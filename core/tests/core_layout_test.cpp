// core_layout_test.cpp: the folders of core/src include one another one way
// only (tests/rig/folder_layout.h says why), and the two players stand side by
// side on the layer both share: core/src/player includes neither player's
// folder, and core/src/embedded and core/src/external do not include each
// other. The embedded player's map names each of its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// A file the map leaves out is one a newcomer cannot find from it. The map
// writes a name as `name.h`, `name.cpp` or `name.{h,cpp}`.
TEST(CoreLayout, TheEmbeddedPlayersMapNamesEachOfItsFiles) {
  const std::filesystem::path folder = std::filesystem::path(PALOMERINE_SOURCE_DIR) / "core/src/embedded";
  std::ifstream file(folder / "README.md");
  ASSERT_TRUE(file) << "no core/src/embedded/README.md";
  std::stringstream map;
  map << file.rdbuf();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() != ".h" && path.extension() != ".cpp") continue;
    const std::string name = path.filename().string();
    const std::string stem = path.stem().string();
    const bool named = map.str().find("`" + name + "`") != std::string::npos ||
                       map.str().find("`" + stem + ".{h,cpp}`") != std::string::npos;
    EXPECT_TRUE(named) << path.lexically_relative(PALOMERINE_SOURCE_DIR).string() << " is not in the map";
  }
}

}  // namespace
}  // namespace palomerine::core
