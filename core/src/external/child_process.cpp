// child_process.cpp: starting, watching and reaping a child program.
#include "core/src/external/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <thread>

#include "base/src/fd_wait.h"
#include "base/src/os_error.h"

// Starts a program with posix_spawn, then watches, signals and reaps it. spawn pairs the process
// id with a process descriptor when the kernel gives one; has_exited and wait collect the raw wait
// status, which status_of turns into the stored status_. Once status_ is set the kernel may give
// the id to another process, so the waits answer from it and signals stop.
extern char** environ;

namespace palomerine::core::external {
namespace {

void destroy_actions(posix_spawn_file_actions_t* actions) { posix_spawn_file_actions_destroy(actions); }

// glibc 2.36 has wrappers for both calls, older ones do not: the system calls
// serve everywhere.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int send_pidfd_signal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// `raw` comes from waits that ask for neither stopped nor continued children, so a process not
// ended by a signal has exited: exit(3) gives {false, 3, false}.
ExitStatus status_of(int raw) {
  if (WIFSIGNALED(raw)) return {true, WTERMSIG(raw), static_cast<bool>(WCOREDUMP(raw))};
  return {false, WEXITSTATUS(raw), false};
}

}  // namespace

std::string exit_status_text(const ExitStatus& status) {
  std::string text;
  if (!status.signaled) {
    text = "exit status: " + std::to_string(status.code);
  } else {
    text = "signal: " + std::to_string(status.code);
    // sigabbrev_np returns null for a number it has no name for; the text then ends with the
    // number.
    if (const char* name = sigabbrev_np(status.code)) text += " (SIG" + std::string(name) + ")";
  }
  if (status.core_dumped) text += " (core dumped)";
  return text;
}

base::Result<ChildProcess, std::string> ChildProcess::spawn(const std::string& program,
                                                            const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return base::unexpected(base::os_error_text(error));
  }
  const base::Owned<posix_spawn_file_actions_t, destroy_actions> actions_owner(&actions);
  // Without these the child would inherit our streams; now it reads end of file at once and its
  // output is dropped.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  // The pointers borrow from `program` and `args`, which outlive the call; the null ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so errno is not read here.
  if (const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ); error != 0) {
    return base::unexpected(base::os_error_text(error));
  }
  // Kernels before 5.3 have no process descriptors; the id serves then.
  return ChildProcess(pid, base::UniqueFd(open_pidfd(pid)));
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) has_exited();
}

bool ChildProcess::has_exited() {
  if (status_) return true;
  if (pid_ <= 0) return true;
  int raw = 0;
  const pid_t got = ::waitpid(pid_, &raw, WNOHANG);
  // WNOHANG gives 0 while the child runs and -1 on an error; both leave status_ empty, so a later
  // call asks again.
  if (got != pid_) return false;
  status_ = status_of(raw);
  return true;
}

base::Result<ExitStatus, std::string> ChildProcess::wait() {
  if (status_) return *status_;
  int raw = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &raw, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return base::unexpected(base::os_error_text(errno));
  status_ = status_of(raw);
  return *status_;
}

bool ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline) {
  while (!has_exited()) {
    // Checked after has_exited, so a process that has ended counts even when the deadline has
    // passed.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A process descriptor becomes readable when the process ends; without
    // one, look again shortly.
    if (!pidfd_.valid() || base::wait_fd(pidfd_.get(), POLLIN, deadline) == base::FdWait::Failed) {
      // Sleeps at most 20 ms and not past the deadline: with 5 ms left it sleeps 5.
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(20), deadline - std::chrono::steady_clock::now()));
    }
  }
  return true;
}

void ChildProcess::send_signal(int signal) {
  if (status_ || pid_ <= 0) return;
  if (pidfd_.valid()) {
    send_pidfd_signal(pidfd_.get(), signal);
  } else {
    ::kill(pid_, signal);
  }
}

void kill_and_reap(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace palomerine::core::external
