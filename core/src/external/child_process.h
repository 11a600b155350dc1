// child_process.h: `ChildProcess`, a program this process started and must
// reap: the external mpv player. Started with its standard streams on the
// null device and our environment and working folder; watched through its
// process descriptor where the kernel gives one, else by process id.
//
// A ChildProcess has one owner thread ("external-mpv"), which alone waits for
// it; nothing else in the program reaps children it did not start.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/owned.h"
#include "base/src/result.h"

namespace palomerine::core::external {

// How a process ended.
struct ExitStatus {
  bool signaled = false;   // ended by a signal, else it exited
  int code = 0;            // the exit code, or the signal number
  bool core_dumped = false;

  bool operator==(const ExitStatus&) const = default;
};

// "exit status: 1"; "signal: 9 (SIGKILL)"; " (core dumped)" added when a core
// was written.
std::string exit_status_text(const ExitStatus& status);

class ChildProcess {
 public:
  // Starts `program` (a path, not searched) with `args` after it. The error is
  // the system's text for why it could not start.
  static base::Result<ChildProcess, std::string> spawn(const std::string& program,
                                                       const std::vector<std::string>& args);

  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), pidfd_(std::move(other.pidfd_)), status_(std::move(other.status_)) {}
  ChildProcess& operator=(ChildProcess&&) = delete;
  // Reaps the process when it has ended; one still running is left alone.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The status, once a wait has seen it.
  const std::optional<ExitStatus>& status() const { return status_; }
  // True once the process has ended; a failing check counts as running.
  // Never blocks.
  bool has_exited();
  // Blocks until the process has ended; the error is the wait's system text.
  base::Result<ExitStatus, std::string> wait();
  // Waits until the process has ended or the deadline passes; true when it
  // ended.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  // SIGTERM, which asks the process to end.
  void terminate() { send_signal(SIGTERM); }
  // SIGKILL.
  void kill() { send_signal(SIGKILL); }
  // Closes the process descriptor.
  void close_descriptors() { pidfd_.reset(); }

 private:
  ChildProcess(pid_t pid, base::UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  // Through the process descriptor when there is one (so that a reused
  // process id is never hit); nothing once the process was reaped; failures
  // are ignored.
  void send_signal(int signal);

  pid_t pid_ = -1;
  base::UniqueFd pidfd_;
  std::optional<ExitStatus> status_;
};

// Kills the process `pid`, which this process started and has not reaped,
// and reaps it. For a child whose owner is gone before it could watch it.
void kill_and_reap(pid_t pid);

}  // namespace palomerine::core::external
