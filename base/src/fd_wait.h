// fd_wait.h: waiting, up to a deadline, until a descriptor is ready. For the
// readers and writers of sockets whose peers are other programs: a peer that
// trickles bytes or never answers then costs at most the time its caller
// allows, however it spreads its bytes. Any thread.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>

namespace palomerine::base {

using FdClock = std::chrono::steady_clock;

enum class FdWait { Ready, TimedOut, Woken, Failed };

// Waits until `fd` has one of `events` (POLLIN, POLLOUT), or its other end
// is gone or broken (Ready: the next read or write tells), or the deadline
// passes (TimedOut); no deadline waits without limit. When `wake_fd` is not
// -1, its becoming readable ends the wait first (Woken). Failed leaves errno
// set. Interrupted waits resume for the time left.
FdWait wait_fd(int fd, short events, std::optional<FdClock::time_point> deadline, int wake_fd = -1);

}  // namespace palomerine::base
