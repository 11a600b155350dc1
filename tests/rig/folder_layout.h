// folder_layout.h: which folders of one source tree ("app/src", "core/src")
// include which, read from their files' #include lines, and the groups of
// folders that include one another. A folder that includes a folder that
// includes it back (through any number of others) ties the two together:
// neither can be read, tested or changed apart from the other. The layout
// tests of app/ and core/ check that no such group exists.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace palomerine::rig {

// Folder to the folders of the same tree its files include, each with the
// first file (by path) that includes it: "embedded" -> {"bridge" ->
// "core/src/embedded/event_loop.h", ...}. Every folder with a .h or .cpp
// file below it has an entry. A file in a sub-folder counts for the folder
// of the tree it lies in: core/src/embedded/subtitles/x.h is "embedded", so
// a sub-folder is held to its folder's rules.
using FolderGraph = std::map<std::string, std::map<std::string, std::string>>;

// Reads every .h and .cpp file under `source_root`/`tree`.
FolderGraph folder_includes(const std::filesystem::path& source_root, std::string_view tree);

// The groups of two or more folders that reach one another, each as the
// includes inside it: "external -> player (core/src/external/x.h); player ->
// external (core/src/player/y.cpp)". None when every include goes one way.
std::vector<std::string> folder_knots(const FolderGraph& graph);

}  // namespace palomerine::rig
