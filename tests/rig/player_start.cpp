/*
 * Has mpv decode a single frame with no picture or sound and reads the demuxer start time from the
 * message it prints on standard output.
 */
#include "tests/rig/player_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/rig/process.h"

namespace palomerine::rig {

long long player_start_ms(const std::string& path) {
  const std::vector<std::string> argv = {"mpv", "--no-config", "--vo=null", "--ao=null", "--frames=1",
                                         "--term-playing-msg=start=${=demuxer-start-time}", path};
  const CommandResult run = run_command(argv, std::chrono::seconds(60));
  EXPECT_TRUE(run.ok()) << describe_command(argv, run);
  const std::size_t at = run.out.find("start=");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no start in: " << run.out;
    return -1;
  }
  // Skips the six characters of "start=" and turns seconds into milliseconds: "start=1.48" gives
  // 1480.
  return std::llround(std::strtod(run.out.c_str() + at + 6, nullptr) * 1000);
}

}  // namespace palomerine::rig
