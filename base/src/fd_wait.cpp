// fd_wait.cpp: poll with a deadline.
#include "base/src/fd_wait.h"

#include <algorithm>
#include <cerrno>

namespace palomerine::base {

FdWait wait_fd(int fd, short events, std::optional<FdClock::time_point> deadline, int wake_fd) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - FdClock::now()).count();
      if (left <= 0) return FdWait::TimedOut;
      // poll takes an int; a longer wait is taken in turns.
      timeout = static_cast<int>(std::min<long long>(left, 60'000));
    }
    pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
    const int ready = ::poll(fds, wake_fd >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return FdWait::Failed;
    }
    if (ready == 0) continue;
    if (fds[0].revents != 0) return FdWait::Ready;
    if (wake_fd >= 0 && fds[1].revents != 0) return FdWait::Woken;
  }
}

}  // namespace palomerine::base
