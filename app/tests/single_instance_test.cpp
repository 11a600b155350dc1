// single_instance_test.cpp: the lock on "instance.lock" (only "would block"
// means another copy runs) and the real executable started while another
// copy holds the lock: it hands its deep link over "links.sock" and ends
// with status 0, before any window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "app/src/platform/linux/single_instance.h"
#include "app/tests/app_run.h"
#include "app/tests/links_test_support.h"
#include "base/src/log.h"
#include "tests/rig/captured_log.h"

namespace palomerine::app::platform {
namespace {

using testing::AppSandbox;
using testing::log_lines_with;
using testing::read_log;
using testing::run_app;
using testing::TempDir;

int lock_fails_no_locks(int, int) {
  errno = ENOLCK;
  return -1;
}
int lock_fails_bad_descriptor(int, int) {
  errno = EBADF;
  return -1;
}
int lock_interrupted_once(int fd, int operation) {
  static bool interrupted = false;
  if (!std::exchange(interrupted, true)) {
    errno = EINTR;
    return -1;
  }
  return ::flock(fd, operation);
}

TEST(InstanceLock, OnlyWouldBlockMeansAnotherCopy) {
  TempDir dir;
  InstanceLock first = take_instance_lock(dir.path());
  EXPECT_FALSE(first.another_copy_runs);
  ASSERT_TRUE(first.file.valid());

  // A second open of the file is a second lock holder, as in another process.
  InstanceLock second = take_instance_lock(dir.path());
  EXPECT_TRUE(second.another_copy_runs);
  EXPECT_FALSE(second.file.valid());

  first.file.reset();
  InstanceLock third = take_instance_lock(dir.path());
  EXPECT_FALSE(third.another_copy_runs);
  EXPECT_TRUE(third.file.valid());
}

TEST(InstanceLock, OtherLockFailuresRunUnguardedAndAreLogged) {
  rig::CapturedLog* logger = rig::CapturedLog::install();
  TempDir dir;
  const std::string path = (dir.path() / "instance.lock").string();
  const struct {
    const char* name;
    LockCall call;
    const char* logged;
  } kCases[] = {
      {"no locks on this file system", lock_fails_no_locks, "No locks available (os error 37)"},
      {"bad descriptor", lock_fails_bad_descriptor, "Bad file descriptor (os error 9)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const InstanceLock lock = take_instance_lock(dir.path(), c.call);
    EXPECT_FALSE(lock.another_copy_runs);
    EXPECT_FALSE(lock.file.valid());
    if (logger) {
      EXPECT_EQ(logger->take(base::LogLevel::Warn, "palomerine_desktop::platform::linux"),
                std::vector<std::string>{"single instance: could not lock " + path + ": " + c.logged});
    }
  }
  // An interrupted call is tried again and takes the lock.
  const InstanceLock retried = take_instance_lock(dir.path(), lock_interrupted_once);
  EXPECT_FALSE(retried.another_copy_runs);
  EXPECT_TRUE(retried.file.valid());
}

TEST(InstanceLock, UnopenableLockFileRunsUnguardedSilently) {
  rig::CapturedLog* logger = rig::CapturedLog::install();
  TempDir dir;
  if (logger) logger->take();
  const InstanceLock lock = take_instance_lock(dir.path() / "missing");
  EXPECT_FALSE(lock.another_copy_runs);
  EXPECT_FALSE(lock.file.valid());
  if (logger) {
    EXPECT_TRUE(logger->take().empty());
  }
}

// The test plays the running copy: it holds the lock and, in some rows,
// listens on "links.sock" itself.
TEST(SecondStart, HandsItsLinkOverAndEndsWithStatusZero) {
  const struct {
    const char* name;
    bool listening;
    std::vector<std::string> args;
    const char* link;  // what reaches the running copy, if anything
    std::string log;   // the lines about the hand-over
  } kCases[] = {
      {"a link to a listening copy",
       true,
       {"palomerine://open?id=tt1"},
       "palomerine://open?id=tt1",
       "<stamp> INFO  app: already running; brought its window forward\n"},
      {"the last of two links, trimmed",
       true,
       {"palomerine:first", " palomerine:second "},
       "palomerine:second",
       "<stamp> INFO  app: already running; brought its window forward\n"},
      {"a copy not listening yet",
       false,
       {"palomerine:lost"},
       nullptr,
       "<stamp> WARN  app: links: could not reach the running copy: No such file or directory (os error 2)\n"
       "<stamp> INFO  app: already running; the deep link was lost\n"},
      {"no link", true, {}, nullptr, "<stamp> INFO  app: already running; no deep link to hand over\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AppSandbox box;
    std::filesystem::create_directories(box.data_dir());
    const InstanceLock held = take_instance_lock(box.data_dir());
    ASSERT_TRUE(held.file.valid());
    std::shared_ptr<testing::LinkQueue> links;
    if (c.listening) links = testing::start_test_listener(box.data_dir());

    // No DISPLAY: a start that went on to the window would fail.
    const auto run = run_app(box.base_env(), c.args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string log = read_log(box.data_dir());
    EXPECT_EQ(log_lines_with(log, "already running") + log_lines_with(log, "links:"),
              log_lines_with(c.log, "already running") + log_lines_with(c.log, "links:"))
        << log;
    EXPECT_EQ(log_lines_with(log, "paths web="), "") << "the second start went past the lock";
    if (c.link) {
      EXPECT_EQ(links->next(), c.link);
    }
    if (links) {
      // Nothing else came over the socket (a start without a link sends nothing).
      ASSERT_EQ(send_link_to_running_copy(box.data_dir(), "palomerine:marker"), std::nullopt);
      EXPECT_EQ(links->next(), "palomerine:marker");
    }
  }
}

}  // namespace
}  // namespace palomerine::app::platform
