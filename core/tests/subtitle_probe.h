// What ffprobe lists of a file's subtitle packets: the reference the
// subtitle index's tests compare against, since each ffmpeg release muxes
// its test videos with slightly different start times.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/rig/process.h"

namespace palomerine::core::testing {

// The start times of the packets of each subtitle stream, in file order,
// whole milliseconds.
inline std::vector<std::vector<long long>> ffprobe_subtitle_starts(const std::string& path) {
  const std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "s", "-show_entries",
                                         "packet=stream_index,pts_time", "-of", "csv=p=0", path};
  const rig::CommandResult probe = rig::run_command(argv, std::chrono::seconds(60));
  EXPECT_TRUE(probe.ok()) << rig::describe_command(argv, probe);
  std::map<int, std::vector<long long>> streams;
  std::istringstream lines(probe.out);
  std::string line;
  while (std::getline(lines, line)) {
    int stream = 0;
    double pts = 0;
    if (std::sscanf(line.c_str(), "%d,%lf", &stream, &pts) == 2) streams[stream].push_back(std::llround(pts * 1000));
  }
  std::vector<std::vector<long long>> out;
  for (auto& [stream, starts] : streams) out.push_back(std::move(starts));
  return out;
}

}  // namespace palomerine::core::testing
