/*
 * Builds a graph of which folders of a source tree include which, then describes every group of
 * folders that reach one another. The scan maps each file and each quoted include to a folder; the
 * graph search groups the folders, and only the includes inside a group become text. Nothing is
 * kept between calls, and ordered maps and sorting keep the directory scan order out of the
 * result.
 */
#include "tests/rig/folder_layout.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

namespace palomerine::rig {
namespace {

// The folder of `tree` a path below it lies in: "shell" for
// "app/src/shell/x.h" in "app/src", "platform" for "app/src/platform/linux/y.h".
std::string folder_of(const std::string& relative, std::string_view tree) {
  // `relative` must start with `tree` and a slash, which the + 1 skips. A file directly in the
  // tree yields its own name, as no slash follows.
  const std::string rest = relative.substr(tree.size() + 1);
  return rest.substr(0, rest.find('/'));
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Tarjan's strongly connected components.
std::vector<std::vector<std::string>> knot_groups(const FolderGraph& graph) {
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
      for (const auto& [w, file] : edges->second) {
        if (!index.count(w)) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (on_stack.count(w)) {
          // A visited folder off the stack belongs to a finished group, so its index must not
          // lower this one.
          low[v] = std::min(low[v], index[w]);
        }
      }
    }
    // Only the first visited folder of a group keeps low equal to index. For a -> b -> a, a gets 0
    // and b gets 1; b's low drops to 0, so b stays stacked until a pops both.
    if (low[v] != index[v]) return;
    std::vector<std::string> group;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      group.push_back(w);
    } while (w != v);
    std::sort(group.begin(), group.end());
    if (group.size() > 1) found.push_back(std::move(group));
  };
  for (const auto& [v, edges] : graph) {
    if (!index.count(v)) visit(v);
  }
  return found;
}

std::string knot_text(const FolderGraph& graph, const std::vector<std::string>& knot) {
  std::string text;
  for (const std::string& from : knot) {
    const auto edges = graph.find(from);
    if (edges == graph.end()) continue;
    for (const auto& [to, file] : edges->second) {
      if (std::find(knot.begin(), knot.end(), to) == knot.end()) continue;
      text += (text.empty() ? "" : "; ") + from + " -> " + to + " (" + file + ")";
    }
  }
  return text;
}

}  // namespace

FolderGraph folder_includes(const std::filesystem::path& source_root, std::string_view tree) {
  const std::regex include("#include\\s+\"(" + std::string(tree) + "/[^\"]+)\"");
  FolderGraph graph;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source_root / tree)) {
    if (!entry.is_regular_file()) continue;
    const auto extension = entry.path().extension();
    if (extension != ".h" && extension != ".cpp") continue;
    const std::string relative = entry.path().lexically_relative(source_root).string();
    const std::string from = folder_of(relative, tree);
    // Creates the entry even when the file includes no other folder.
    std::map<std::string, std::string>& edges = graph[from];
    const std::string body = file_text(entry.path());
    for (std::sregex_iterator it(body.begin(), body.end(), include), end; it != end; ++it) {
      const std::string to = folder_of((*it)[1].str(), tree);
      if (to == from) continue;
      auto [at, inserted] = edges.try_emplace(to, relative);
      // Directory iteration has no fixed order, so the smallest path wins.
      if (!inserted) at->second = std::min(at->second, relative);
    }
  }
  return graph;
}

std::vector<std::string> folder_knots(const FolderGraph& graph) {
  std::vector<std::string> texts;
  for (const std::vector<std::string>& group : knot_groups(graph)) texts.push_back(knot_text(graph, group));
  std::sort(texts.begin(), texts.end());
  return texts;
}

}  // namespace palomerine::rig
