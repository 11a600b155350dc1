#include "tests/rig/process.h"

#include <gtest/gtest.h>

namespace palomerine::rig {
namespace {

using namespace std::chrono_literals;

TEST(RunCommand, CapturesOutputAndExitStatus) {
  std::vector<std::string> argv = {"sh", "-c", "printf out; printf err >&2; exit 3"};
  CommandResult r = run_command(argv, 10s);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(describe_command(argv, r), "sh -c printf out; printf err >&2; exit 3: exit status 3; stderr: err");
}

TEST(RunCommand, StdinIsEmpty) {
  CommandResult r = run_command({"cat"}, 10s);  // would wait forever on a terminal
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

TEST(RunCommand, MissingProgramIsAFailureNotACrash) {
  std::vector<std::string> argv = {"palomerine-no-such-tool"};
  CommandResult r = run_command(argv, 10s);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.failure, "palomerine-no-such-tool: No such file or directory");
  EXPECT_EQ(describe_command(argv, r),
            "palomerine-no-such-tool: could not start: palomerine-no-such-tool: No such file or directory");
}

// The child's own children keep the pipes open; the time-out must end the
// whole group, not just wait for EOF.
TEST(RunCommand, TimeoutKillsTheWholeGroup) {
  auto start = std::chrono::steady_clock::now();
  CommandResult r = run_command({"sh", "-c", "sleep 30 & sleep 30"}, 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.exit_code, -1);
}

// Output past the cap is read and dropped, so a chatty child never blocks on
// a full pipe; stderr keeps its end, where the reason for a failure is.
TEST(RunCommand, OutputIsBoundedAndDrained) {
  CommandResult r = run_command(
      {"sh", "-c", "head -c 6000000 /dev/zero; head -c 6000000 /dev/zero >&2; echo last-words >&2"}, 30s);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.size(), kMaxCommandOutput);
  EXPECT_EQ(r.err.size(), kMaxCommandOutput);
  EXPECT_EQ(r.err.substr(r.err.size() - 11), "last-words\n");
  CommandResult small = r;
  small.err = std::string(5000, 'x') + "tail";
  EXPECT_EQ(describe_command({"t"}, small, 6), "t: exit status 0; stderr: xxtail");
}

}  // namespace
}  // namespace palomerine::rig
