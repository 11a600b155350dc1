#include "tests/rig/folder_layout.h"

#include <gtest/gtest.h>

#include "tests/rig/temp_dir.h"

namespace palomerine::rig {
namespace {

// A tree with a knot of three folders (one of them nested), a knot of two,
// a folder that only includes into a knot and a file that is no source.
TEST(FolderLayout, NamesEachKnotWithTheIncludesThatTieIt) {
  TempDir root;
  root.write("t/src/a/z.cpp", "#include \"t/src/b/b.h\"\n");
  root.write("t/src/a/a.h", "#include \"t/src/a/own.h\"\n#include  \"t/src/b/b.h\"\n");
  root.write("t/src/b/b.cpp", "#include <vector>\n#include \"t/src/c/deep/c.h\"\n");
  root.write("t/src/c/deep/c.h", "#include \"t/src/a/a.h\"\n");
  root.write("t/src/d/d.cpp", "#include \"t/src/a/a.h\"\n#include \"t/src/e/e.h\"\n");
  root.write("t/src/e/e.h", "#include \"t/src/f/f.h\"\n");
  root.write("t/src/f/f.h", "#include \"t/src/e/e.h\"\n#include \"other/src/d/d.h\"\n");
  root.write("t/src/g/notes.txt", "#include \"t/src/a/a.h\"\n");

  const FolderGraph graph = folder_includes(root.path(), "t/src");
  EXPECT_EQ(graph.at("a"), (std::map<std::string, std::string>{{"b", "t/src/a/a.h"}}));
  EXPECT_EQ(graph.at("d").size(), 2u);
  EXPECT_FALSE(graph.count("g"));
  EXPECT_EQ(folder_knots(graph), (std::vector<std::string>{
                                     "a -> b (t/src/a/a.h); b -> c (t/src/b/b.cpp); c -> a (t/src/c/deep/c.h)",
                                     "e -> f (t/src/e/e.h); f -> e (t/src/f/f.h)",
                                 }));
}

}  // namespace
}  // namespace palomerine::rig
