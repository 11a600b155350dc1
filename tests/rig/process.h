// process.h: runs a helper program (ffmpeg, ffprobe, openssl, xprop) for a
// test, with a time limit and bounded output. Any thread may call it; the
// child gets its own process group, so a time-out also ends what it started.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace palomerine::rig {

struct CommandResult {
  int exit_code = -1;      // the exit status; -1 when it did not start, timed out or died by a signal
  bool timed_out = false;  // killed at the time limit
  std::string out;         // standard output, its first kMaxCommandOutput bytes
  std::string err;         // standard error, its last kMaxCommandOutput bytes
  std::string failure;     // why it could not start, empty when it ran

  bool ok() const { return exit_code == 0; }
};

// Enough for any probe output a test reads; the rest is read and dropped.
constexpr size_t kMaxCommandOutput = 4 << 20;

// Runs argv[0] (looked up in PATH) with stdin on /dev/null.
CommandResult run_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// One line for a failure message: the command, how it ended and the last
// `tail_bytes` of its standard error.
std::string describe_command(const std::vector<std::string>& argv, const CommandResult& result,
                             size_t tail_bytes = 2000);

}  // namespace palomerine::rig
