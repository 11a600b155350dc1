#include "app/src/platform/linux/sandbox_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "app/src/logging/log_targets.h"
#include "app/src/platform/linux/os_error.h"
#include "base/src/unicode_space.h"
#include "base/src/log.h"
#include "base/src/number_text.h"
#include "base/src/owned.h"
#include "base/src/utf8.h"

extern char** environ;

namespace palomerine::app::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSandboxVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
// bwrap explains a failure in a line or two; more is kept out of memory.
constexpr std::size_t kMaxErrorBytes = 64 * 1024;
// Without a process descriptor (kernels before 5.3) the child's end is
// looked for this often.
constexpr int kExitLookMs = 20;

struct Exited {
  int error = 0;      // the spawn's errno; 0 when it ran
  bool ok = false;    // ran and exited normally with 0
  std::string err;    // the head of its standard error
  std::string cut;    // why it was given up before it ended; empty when it ended
  bool err_cut = false;  // more came than `err` keeps
};

void destroy_actions(posix_spawn_file_actions_t* actions) { posix_spawn_file_actions_destroy(actions); }
void destroy_attributes(posix_spawnattr_t* attributes) { posix_spawnattr_destroy(attributes); }

// One bwrap run from its start to its reaping: its two pipes (standard
// output dropped, the head of standard error kept) and its exit, watched
// until both pipes end and it is reaped, the deadline passes or `stop_fd`
// becomes readable.
class ProbeRun {
 public:
  ProbeRun(pid_t pid, base::UniqueFd out, base::UniqueFd err)
      : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))), out_(std::move(out)),
        err_(std::move(err)) {}
  ProbeRun(const ProbeRun&) = delete;
  ProbeRun& operator=(const ProbeRun&) = delete;
  // Whatever way the run ended, nothing of it is left running or unreaped.
  ~ProbeRun() { kill_and_reap(); }

  Exited watch(Clock::time_point deadline, std::chrono::milliseconds time_limit, int stop_fd) {
    Exited result;
    while (out_.valid() || err_.valid() || !reaped_) {
      if (!reaped_ && !look_for_exit(result)) return result;
      if (!out_.valid() && !err_.valid() && reaped_) break;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        result.cut = "did not end within " + base::integer_text(time_limit.count()) + " ms";
        return result;
      }
      int timeout = static_cast<int>(std::min<long long>(left, 60'000));
      const bool pidfd_watched = pidfd_.valid() && !reaped_;
      if (!reaped_ && !pidfd_watched) timeout = std::min(timeout, kExitLookMs);
      pollfd fds[4] = {{out_.get(), POLLIN, 0},
                       {err_.get(), POLLIN, 0},
                       {stop_fd, POLLIN, 0},
                       {pidfd_watched ? pidfd_.get() : -1, POLLIN, 0}};
      if (::poll(fds, 4, timeout) < 0) {
        // A caught signal interrupts the wait; the stop descriptor tells
        // whether it ends the probe.
        if (errno == EINTR) continue;
        result.error = errno;
        return result;
      }
      if (fds[2].revents != 0) {
        result.cut = "stopped before it ended";
        return result;
      }
      read_pipe(out_, fds[0].revents, nullptr);
      read_pipe(err_, fds[1].revents, &result);
    }
    return result;
  }

 private:
  // False when waiting failed (the error is in `result`).
  bool look_for_exit(Exited& result) {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got < 0 && errno != EINTR) {
      result.error = errno;
      return false;
    }
    if (got == pid_) {
      reaped_ = true;
      result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return true;
  }

  // Reads what `pipe` has; the head of it goes to `kept`'s error text.
  void read_pipe(base::UniqueFd& pipe, short revents, Exited* kept) {
    if (!pipe.valid() || revents == 0) return;
    char buffer[4096];
    const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      pipe.reset();
      return;
    }
    if (kept) {
      const std::size_t room = kMaxErrorBytes - kept->err.size();
      kept->err.append(buffer, std::min(static_cast<std::size_t>(n), room));
      if (static_cast<std::size_t>(n) > room) kept->err_cut = true;
    }
  }

  // bwrap leads a process group of its own: what it started goes with it.
  // Once bwrap is reaped its group is signalled only while something of it
  // may still hold a pipe.
  void kill_and_reap() {
    if (!reaped_ || out_.valid() || err_.valid()) ::kill(-pid_, SIGKILL);
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

  pid_t pid_;
  base::UniqueFd pidfd_;  // invalid on kernels without process descriptors
  base::UniqueFd out_;
  base::UniqueFd err_;
  bool reaped_ = false;
};

Exited run_bwrap(int stop_fd, std::chrono::milliseconds time_limit) {
  const Clock::time_point deadline = Clock::now() + time_limit;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {errno, false, {}, {}, false};
  base::UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return {errno, false, {}, {}, false};
  base::UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) return {error, false, {}, {}, false};
  const base::Owned<posix_spawn_file_actions_t, destroy_actions> actions_owner(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) return {error, false, {}, {}, false};
  const base::Owned<posix_spawnattr_t, destroy_attributes> attributes_owner(&attributes);
  // A group of its own (its id is bwrap's), so that giving up on it ends
  // what it started too.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);

  char* argv[] = {const_cast<char*>("bwrap"),         const_cast<char*>("--ro-bind"),
                  const_cast<char*>("/"),             const_cast<char*>("/"),
                  const_cast<char*>("--unshare-pid"), const_cast<char*>("--unshare-uts"),
                  const_cast<char*>("true"),          nullptr};
  pid_t pid = 0;
  if (const int error = posix_spawnp(&pid, "bwrap", &actions, &attributes, argv, environ); error != 0) {
    return {error, false, {}, {}, false};
  }
  out_write.reset();
  err_write.reset();
  ProbeRun run(pid, std::move(out_read), std::move(err_read));
  return run.watch(deadline, time_limit, stop_fd);
}

}  // namespace

SandboxProbe probe_web_sandbox(const std::filesystem::path& flatpak_info, int stop_fd,
                               std::chrono::milliseconds time_limit) {
  std::error_code ignored;
  if (std::filesystem::exists(flatpak_info, ignored)) return {};
  if (std::getenv(kSandboxVariable) != nullptr) return {};
  const Exited run = run_bwrap(stop_fd, time_limit);
  if (run.error == 0 && run.cut.empty() && run.ok) return {SandboxProbe::Outcome::Passed, {}};
  SandboxProbe probe{SandboxProbe::Outcome::Failed, {}};
  if (run.error != 0) {
    probe.detail = os_error_text(run.error);
  } else if (!run.cut.empty()) {
    probe.detail = run.cut;
  } else {
    // An address the bound cut is seen in part only: it goes whole.
    probe.detail = std::string(
        base::trim_unicode_space(base::to_valid_utf8(run.err_cut ? base::drop_cut_address(run.err) : run.err)));
  }
  LOG_WARN(kPlatformLogTarget, "web sandbox off, bwrap failed: " + probe.detail);
  ::setenv(kSandboxVariable, "1", 1);
  return probe;
}

}  // namespace palomerine::app::platform
