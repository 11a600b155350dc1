/*
 * Spawns a program with its standard output and error on two pipes and gathers both while it runs.
 * run_command makes the pipes, starts the child, then calls drain and reap under one deadline.
 * drain has to come first, since a child blocked on a full pipe would not exit; its result tells
 * reap whether to poll for the exit or to kill at once. describe_command words the result for a
 * failure message.
 */
#include "tests/rig/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/src/owned.h"

extern char** environ;

namespace palomerine::rig {
namespace {

using base::UniqueFd;
using Clock = std::chrono::steady_clock;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

bool make_pipe(Pipe& pipe) {
  int fds[2];
  // Close-on-exec keeps these ends out of programs that other threads start meanwhile; a stray
  // copy of a write end would hold off the end of file that drain waits for.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.read.reset(fds[0]);
  pipe.write.reset(fds[1]);
  return true;
}

// Keeps the head of standard output (what a probe prints first matters) and
// the tail of standard error (where a tool says why it failed).
void keep_head(std::string& into, const char* data, size_t n) {
  if (into.size() >= kMaxCommandOutput) return;
  into.append(data, std::min(n, kMaxCommandOutput - into.size()));
}

void keep_tail(std::string& into, const char* data, size_t n) {
  into.append(data, n);
  // The text passes the limit by at most one read before its front is cut.
  if (into.size() > kMaxCommandOutput) into.erase(0, into.size() - kMaxCommandOutput);
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Capped at one second, so a long time-out fits an int; drain calls again until the deadline
  // itself.
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

// Reads both pipes until they close or the deadline passes. False on time-out.
bool drain(UniqueFd& out_fd, UniqueFd& err_fd, CommandResult& result, Clock::time_point deadline) {
  char buffer[65536];
  while (out_fd.valid() || err_fd.valid()) {
    if (Clock::now() >= deadline) return false;
    pollfd fds[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
    int ready = ::poll(fds, 2, remaining_ms(deadline));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is reported without being asked for; the read then returns what is left, and 0
      // at the end closes this side.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      UniqueFd& fd = i == 0 ? out_fd : err_fd;
      if (n <= 0) {
        fd.reset();
      } else if (i == 0) {
        keep_head(result.out, buffer, static_cast<size_t>(n));
      } else {
        keep_tail(result.err, buffer, static_cast<size_t>(n));
      }
    }
  }
  return true;
}

// Waits for the child; at the deadline kills its whole group.
void reap(pid_t pid, CommandResult& result, Clock::time_point deadline, bool drained) {
  int status = 0;
  // Closed pipes do not mean the child has exited, so this polls until the deadline. Without a
  // full drain it goes straight to the kill.
  while (drained) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A death by signal leaves exit_code at -1, which describe_command relies on.
      if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
      return;
    }
    if (done < 0 && errno != EINTR) return;
    if (Clock::now() >= deadline) break;
    ::usleep(2000);
  }
  result.timed_out = true;
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  CommandResult result;
  if (argv.empty()) {
    result.failure = "no command";
    return result;
  }
  Pipe out, err;
  if (!make_pipe(out) || !make_pipe(err)) {
    result.failure = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 lack the close-on-exec flag, so they alone survive into the program.
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A test process may ignore SIGPIPE (libcurl does); the tool gets the default back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Group 0 makes the child the leader of a new group whose id is its pid; reap's kill of -pid
  // needs that.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While the parent holds a write end, drain never sees the end of that pipe.
  out.write.reset();
  err.write.reset();
  if (rc != 0) {
    result.failure = argv[0] + ": " + std::strerror(rc);
    return result;
  }
  auto deadline = Clock::now() + timeout;
  bool drained = drain(out.read, err.read, result, deadline);
  reap(pid, result, deadline, drained);
  return result;
}

std::string describe_command(const std::vector<std::string>& argv, const CommandResult& result,
                             size_t tail_bytes) {
  std::string text;
  for (const auto& a : argv) text += (text.empty() ? "" : " ") + a;
  if (!result.failure.empty()) return text + ": could not start: " + result.failure;
  if (result.timed_out) {
    text += ": timed out";
  } else if (result.exit_code < 0) {
    text += ": killed by a signal";
  } else {
    text += ": exit status " + std::to_string(result.exit_code);
  }
  if (!result.err.empty()) {
    // With 5000 bytes of stderr and a tail of 2000, the text starts at byte 3000.
    size_t from = result.err.size() > tail_bytes ? result.err.size() - tail_bytes : 0;
    text += "; stderr: " + result.err.substr(from);
  }
  return text;
}

}  // namespace palomerine::rig
