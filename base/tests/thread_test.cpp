#include "base/src/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "base/src/channel.h"

namespace palomerine::base {
namespace {

using namespace std::chrono_literals;

std::string current_thread_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Runs `body` on a thread with `name`, joins it, and returns what it saw.
template <class F>
auto run_and_join(std::string_view name, F probe) {
  decltype(probe()) seen{};
  auto handle = spawn_thread(name, [&] { seen = probe(); });
  EXPECT_TRUE(handle.has_value());
  if (handle.has_value()) handle.value().join();
  return seen;
}

TEST(Thread, NameSeenFromInside) {
  const struct {
    const char* name;
    std::string given;
    std::string seen;
  } kCases[] = {
      {"short", "mpv-events", "mpv-events"},
      {"exactly 15 bytes", "thumbs-render-1", "thumbs-render-1"},
      {"longer than 15 bytes", "external-mpv-events", "external-mpv-ev"},
      {"two-byte character across byte 15", "aaaaaaaaaaaaaa\xC3\xA9", "aaaaaaaaaaaaaa"},
      {"three-byte character across byte 15", "aaaaaaaaaaaaa\xE2\x82\xAC", "aaaaaaaaaaaaa"},
      {"character ending on byte 15", "aaaaaaaaaaaa\xE2\x82\xAC" "bbb", "aaaaaaaaaaaa\xE2\x82\xAC"},
      {"NUL inside", std::string("ab\0cd", 5), "ab"},
      // Unnamed: the thread keeps the name of the thread that started it.
      {"empty", "", current_thread_name()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_and_join(c.given, current_thread_name), c.seen);
  }
}

TEST(Thread, StackIsTwoMebibytes) {
  const size_t stack = run_and_join("stack", [] {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    return size;
  });
  EXPECT_EQ(stack, 2u * 1024 * 1024);
}

TEST(Thread, JoinWaitsForTheBody) {
  std::atomic<bool> done = false;
  auto handle = spawn_thread("joined", [&] {
    std::this_thread::sleep_for(50ms);
    done = true;
  });
  ASSERT_TRUE(handle.has_value());
  JoinHandle moved = std::move(handle.value());
  EXPECT_FALSE(handle.value().joinable());
  EXPECT_TRUE(moved.joinable());
  moved.join();
  EXPECT_TRUE(done);
  EXPECT_FALSE(moved.joinable());
  moved.join();  // an empty handle: nothing happens
}

// A bounded join gives up on a body that does not return and leaves the
// thread in the handle; the thread counts as running until its body returns.
TEST(Thread, BoundedJoinAndTheRunningThreads) {
  auto [go_tx, go] = make_channel<int>();
  auto handle = spawn_thread("held-by-test", [go = std::move(go)]() mutable { (void)go.recv(); });
  ASSERT_TRUE(handle.has_value());
  JoinHandle thread = std::move(handle.value());
  auto names = running_thread_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "held-by-test"), 1) << ::testing::PrintToString(names);
  EXPECT_FALSE(thread.join_for(20ms));
  EXPECT_TRUE(thread.joinable());
  go_tx = {};  // the body's recv ends
  EXPECT_TRUE(thread.join_for(10s));
  EXPECT_FALSE(thread.joinable());
  EXPECT_TRUE(thread.join_for(0ms));  // an empty handle
  names = running_thread_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "held-by-test"), 0) << ::testing::PrintToString(names);
}

TEST(Thread, DroppedHandleDetaches) {
  auto [go_tx, go] = make_channel<int>();
  auto [report, reports] = make_channel<std::string>();
  {
    auto handle = spawn_thread("detached", [go = std::move(go), report = report]() mutable {
      // Still running after its handle is gone: it waits for the go below.
      const std::optional<int> signal = go.recv();
      report.send(current_thread_name() + " " + std::to_string(signal.value_or(-1)));
    });
    ASSERT_TRUE(handle.has_value());
  }  // dropping the handle must not wait for the thread
  go_tx.send(7);
  auto got = reports.recv_timeout(10s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got.value(), "detached 7");
}

TEST(Thread, JoiningItselfDoesNotDeadlock) {
  auto [handles, inbox] = make_channel<JoinHandle>();
  auto [report, reports] = make_channel<bool>();
  auto handle = spawn_thread("self-join", [inbox = std::move(inbox), report = report]() mutable {
    std::optional<JoinHandle> own = inbox.recv();
    if (own) own->join();
    report.send(own.has_value() && !own->joinable());
  });
  ASSERT_TRUE(handle.has_value());
  handles.send(std::move(handle.value()));
  auto got = reports.recv_timeout(10s);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got.value());
}

TEST(Thread, EmptyBodyEndsAtOnce) {
  auto handle = spawn_thread("empty", std::function<void()>());
  ASSERT_TRUE(handle.has_value());
  handle.value().join();
  void (*no_function)() = nullptr;
  handle = spawn_thread("null", no_function);
  ASSERT_TRUE(handle.has_value());
  handle.value().join();
}

// With the address space capped just above what is in use, the 2 MiB stack
// cannot be mapped. Runs in a fresh process: a stack cached from an earlier
// thread would otherwise be reused and the start would succeed.
void spawn_with_no_room_for_a_stack() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 1024 * 1024;
  const rlimit cap{limit, limit};
  if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
  bool ran = false;
  auto handle = spawn_thread("no-room", [&] { ran = true; });
  if (handle.has_value()) _exit(1);
  _exit(!ran && handle.error() == "Resource temporarily unavailable" ? 0 : 2);
}

TEST(Thread, FailureToStartIsAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(spawn_with_no_room_for_a_stack(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace palomerine::base
