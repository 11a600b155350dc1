// startup_quit_signal_test.cpp: the real executable ended by a quit signal
// while it starts, before any window: it ends through its close at the next
// step of start-up, with status 0, and leaves neither its lock taken nor a
// socket behind. The run is held inside the web sandbox probe by a stand-in
// bwrap, which says when it runs and waits until the test lets it end.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/tests/app_run.h"

namespace palomerine::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppSandbox;
using testing::instance_lock_is_free;
using testing::noted_pid;
using testing::read_file;
using testing::read_log;
using testing::run_app;
using testing::wait_for_process_end;
using testing::write_script;

// Waits until `path` exists; false after `limit`.
bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(StartupQuitSignal, EachEndsStartUpAtItsNextStepWithZero) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    AppSandbox box;
    const fs::path pid_file = box.root() / "app.pid";
    const fs::path release = box.root() / "release";
    // The probe's parent is the program; the pid file appears whole.
    write_script(box.bin() / "bwrap", "echo $PPID > '" + pid_file.string() + ".new' && mv '" + pid_file.string() +
                                          ".new' '" + pid_file.string() + "'\nuntil [ -e '" + release.string() +
                                          "' ]; do sleep 0.02; done\nexit 0");

    rig::CommandResult run;
    std::thread program([&] { run = run_app(box.base_env()); });
    const bool probing = wait_for_file(pid_file, 60s);
    const pid_t pid = static_cast<pid_t>(std::atoi(read_file(pid_file).c_str()));
    // Pending on a program blocked in the probe: it is taken before the probe
    // can end.
    if (probing && pid > 0) ::kill(pid, signal);
    testing::write_file(release, "");
    program.join();
    ASSERT_TRUE(probing) << run.err;

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no window was started, so none failed for want of a display
    const std::string log = read_log(box.data_dir());
    EXPECT_NE(log.find("INFO  app: signal " + std::to_string(signal) + ": closing before the window\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("paths web="), std::string::npos) << "start-up went on:\n" << log;
    EXPECT_TRUE(instance_lock_is_free(box.data_dir()));
    EXPECT_FALSE(fs::exists(box.data_dir() / "links.sock"));
  }
}

// A bwrap that never ends by itself: the signal ends the probe at once, and
// bwrap and the child it started are gone with the run.
TEST(StartupQuitSignal, ASignalEndsAHangingSandboxProbeAndNothingOfItRuns) {
  AppSandbox box;
  const fs::path app_pid = box.root() / "app.pid";
  const fs::path bwrap_pid = box.root() / "bwrap.pid";
  const fs::path child_pid = box.root() / "child.pid";
  write_script(box.bin() / "bwrap", "echo $$ > '" + bwrap_pid.string() + "'\nsleep 1000 &\necho $! > '" +
                                        child_pid.string() + "'\necho $PPID > '" + app_pid.string() + "'\nwait");

  rig::CommandResult run;
  std::thread program([&] { run = run_app(box.base_env()); });
  const pid_t app = noted_pid(app_pid);
  const pid_t bwrap = noted_pid(bwrap_pid);
  const pid_t child = noted_pid(child_pid);
  if (app > 0) ::kill(app, SIGTERM);
  program.join();
  ASSERT_GT(app, 0) << run.err;

  EXPECT_EQ(run.exit_code, 0) << (run.timed_out ? "still running at the test's limit" : run.err);
  const std::string log = read_log(box.data_dir());
  EXPECT_NE(log.find("WARN  app: web sandbox off, bwrap failed: stopped before it ended\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("INFO  app: signal " + std::to_string(SIGTERM) + ": closing before the window\n"),
            std::string::npos)
      << log;
  for (const pid_t pid : {bwrap, child}) {
    if (!wait_for_process_end(pid)) {
      ADD_FAILURE() << "process " << pid << " outlived the run";
      ::kill(pid, SIGKILL);
    }
  }
}

}  // namespace
}  // namespace palomerine::app
