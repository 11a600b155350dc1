// write_all_test.cpp: the write and send loop over pipes and socket pairs,
// with interrupting signals, gone readers and calls that take no bytes.
#include "base/src/write_all.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/src/owned.h"
#include "tests/rig/writes_take_nothing.h"

namespace palomerine::base {
namespace {

// SIGPIPE handled as `handler` until the object goes.
class SigpipeAs {
 public:
  explicit SigpipeAs(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, &old_);
  }
  ~SigpipeAs() { sigaction(SIGPIPE, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

struct Pair {
  UniqueFd a, b;
};

Pair make_pipe() {
  int fds[2] = {-1, -1};
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Pair make_socket_pair() {
  int fds[2] = {-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Through a pipe whose reader is slow, while signals without SA_RESTART keep
// interrupting the writer: every byte arrives once, in order.
TEST(WriteAll, SurvivesPartialAndInterruptedWrites) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: write returns early
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

  Pair pipe = make_pipe();
  std::string payload(4 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31 % 251);

  std::atomic<bool> done{false};
  Failure failure = std::string("not run");
  std::thread writer([&] {
    failure = write_all(pipe.b.get(), payload);
    pipe.b.reset();
    done = true;
  });
  std::thread interrupter([&, handle = writer.native_handle()] {
    while (!done) {
      pthread_kill(handle, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe.a.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  interrupter.join();  // first: it signals the writer until the writer is done
  writer.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(received.size(), payload.size());
  EXPECT_TRUE(received == payload);
}

// Each row writes to one end of a pipe (write_all) or a socket pair
// (send_all) whose other end may be closed first.
TEST(WriteAll, EndsWithTheFaultOfTheCallThatFailed) {
  const struct {
    const char* name;
    bool socket;
    bool close_reader;
    bool take_nothing;
    std::string_view bytes;
    Failure expected;
  } kCases[] = {
      {"write, reader gone", false, true, false, "x", "Broken pipe (os error 32)"},
      {"send, peer gone", true, true, false, "x", "Broken pipe (os error 32)"},
      {"write takes nothing", false, false, true, "x", "a write took no bytes"},
      {"send takes nothing", true, false, true, "x", "a write took no bytes"},
      {"nothing to write", false, true, true, "", std::nullopt},
      {"nothing to send", true, true, true, "", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Pair ends = c.socket ? make_socket_pair() : make_pipe();
    if (c.close_reader) ends.a.reset();
    // write(2) has no flag against SIGPIPE; a send that raised it would end
    // this program.
    const SigpipeAs sigpipe(c.socket ? SIG_DFL : SIG_IGN);
    std::optional<rig::WritesTakeNothing> nothing;
    if (c.take_nothing) nothing.emplace();
    errno = ENOENT;  // a stale value the loop must not report
    const Failure failure = c.socket ? send_all(ends.b.get(), c.bytes) : write_all(ends.b.get(), c.bytes);
    nothing.reset();
    EXPECT_EQ(failure, c.expected);
  }
}

TEST(WriteAll, StatusNamesTheFaultWithoutAllocating) {
  EXPECT_EQ(write_all_status(-1, "x"), EBADF);
  Pair pipe = make_pipe();
  EXPECT_EQ(write_all_status(pipe.b.get(), "x"), 0);
  {
    const rig::WritesTakeNothing nothing;
    EXPECT_EQ(write_all_status(pipe.b.get(), "x"), kWroteNothing);
  }
  EXPECT_EQ(write_status_text(kWroteNothing), "a write took no bytes");
  EXPECT_EQ(write_status_text(EBADF), "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace palomerine::base
