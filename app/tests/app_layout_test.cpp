// app_layout_test.cpp: the folders of app/src include one another one way
// only. A folder that includes a folder that includes it back (through any
// number of others) ties the two together: neither can be read, tested or
// changed apart from the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace palomerine::app {
namespace {

using Graph = std::map<std::string, std::set<std::string>>;

// The folder of app/src a path below it lies in: "shell" for
// "app/src/shell/x.h", "platform" for "app/src/platform/linux/y.h".
std::string folder_of(const std::string& relative) {
  const std::string rest = relative.substr(relative.find("app/src/") + 8);
  return rest.substr(0, rest.find('/'));
}

// Folder to the folders its files include.
Graph folder_includes(const std::filesystem::path& source_root) {
  const std::regex include(R"re(#include\s+"(app/src/[^"]+)")re");
  Graph graph;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source_root / "app" / "src")) {
    if (!entry.is_regular_file()) continue;
    const auto extension = entry.path().extension();
    if (extension != ".h" && extension != ".cpp") continue;
    const std::string from = folder_of(entry.path().lexically_relative(source_root).string());
    graph[from];
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    const std::string body = text.str();
    for (std::sregex_iterator it(body.begin(), body.end(), include), end; it != end; ++it) {
      const std::string to = folder_of((*it)[1].str());
      if (to != from) graph[from].insert(to);
    }
  }
  return graph;
}

// The groups of two or more folders that reach one another (Tarjan).
std::vector<std::vector<std::string>> knots(const Graph& graph) {
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  std::vector<std::vector<std::string>> found;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    const auto edges = graph.find(v);
    if (edges != graph.end()) {
      for (const std::string& w : edges->second) {
        if (!index.count(w)) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (on_stack.count(w)) {
          low[v] = std::min(low[v], index[w]);
        }
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::string> group;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      group.push_back(w);
    } while (w != v);
    if (group.size() > 1) found.push_back(group);
  };
  for (const auto& [v, edges] : graph) {
    if (!index.count(v)) visit(v);
  }
  return found;
}

TEST(AppLayout, NoFolderIncludesAFolderThatIncludesItBack) {
  const Graph graph = folder_includes(PALOMERINE_SOURCE_DIR);
  ASSERT_TRUE(graph.count("shell") && graph.count("main")) << "app/src not found under " << PALOMERINE_SOURCE_DIR;
  for (const auto& group : knots(graph)) {
    std::string names;
    for (const std::string& name : group) names += " " + name;
    ADD_FAILURE() << "folders that include one another:" << names;
  }
}

// The window knows nothing of start-up or of the services behind it.
TEST(AppLayout, TheShellReachesNeitherMainNorTheServices) {
  const Graph graph = folder_includes(PALOMERINE_SOURCE_DIR);
  for (const char* outward : {"main", "services", "updates", "media"}) {
    EXPECT_FALSE(graph.at("shell").count(outward)) << "shell includes " << outward;
  }
}

}  // namespace
}  // namespace palomerine::app
