// names_asked.h: the stand-in resolver (names_asked.c) for a program a test
// starts: the environment that preloads it, and the names it noted.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace palomerine::rig {

// "NAME=value" entries that preload the stand-in into the program and the
// programs it starts, noting into `file`.
inline std::vector<std::string> names_asked_env(const std::filesystem::path& file) {
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + PALOMERINE_NAMES_ASKED_LIBRARY,
                                  "PALOMERINE_NAMES_ASKED=" + file.string()};
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's runtime then no longer comes first among the libraries.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
  return env;
}

// The names asked so far, in order, one per look-up.
inline std::vector<std::string> names_asked(const std::filesystem::path& file) {
  std::vector<std::string> names;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) names.push_back(line);
  return names;
}

}  // namespace palomerine::rig
