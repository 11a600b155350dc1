// quit_signal_catch.cpp: the quit signals' handler and its wake-up descriptor.
#include "app/src/platform/linux/quit_signal_catch.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace palomerine::app::platform {
namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may touch only lock-free atomics.
static_assert(std::atomic<int>::is_always_lock_free);

// Process-wide, never closed: a signal may come until the process's last
// instruction.
std::atomic<int> g_caught{0};
std::atomic<int> g_wake_fd{-1};

void on_quit_signal(int signal) {
  const int saved_errno = errno;
  g_caught.store(signal, std::memory_order_relaxed);
  const std::uint64_t one = 1;
  // Non-blocking: a counter already at its top still wakes the loop.
  if (const int fd = g_wake_fd.load(std::memory_order_relaxed); fd >= 0) (void)!::write(fd, &one, sizeof one);
  errno = saved_errno;
}

sigset_t quit_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kQuitSignals) sigaddset(&set, signal);
  return set;
}

void set_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Restarted calls: code that a signal interrupts goes on as if none came.
  action.sa_flags = SA_RESTART;
  action.sa_mask = quit_signal_set();
  for (const int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

void catch_quit_signals() {
  if (g_wake_fd.load() < 0) {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without a way to wake the main loop the signals keep their default
    // action: ending where they land beats being ignored.
    if (fd < 0) return;
    g_wake_fd.store(fd);
  }
  set_action(on_quit_signal);
}

int caught_quit_signal() { return g_caught.load(std::memory_order_relaxed); }

int quit_signal_wake_fd() { return g_wake_fd.load(); }

void take_quit_signal_wakeups() {
  std::uint64_t count = 0;
  if (const int fd = g_wake_fd.load(); fd >= 0) (void)!::read(fd, &count, sizeof count);
}

void release_quit_signals() {
  set_action(SIG_DFL);
  if (const int signal = caught_quit_signal(); signal != 0) ::raise(signal);
}

QuitSignalsHeld::QuitSignalsHeld() {
  const sigset_t held = quit_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

QuitSignalsHeld::~QuitSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace palomerine::app::platform
