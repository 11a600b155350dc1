// session_end.cpp: the close's deadline and its wake-up descriptor.
#include "core/src/external/session_end.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace palomerine::core::external {

// The first close request fixes a deadline, then makes a descriptor readable; waiting threads wake
// on the descriptor and bound their waits by the deadline.
SessionEnd::SessionEnd(std::chrono::milliseconds quit_wait)
    : quit_wait_(quit_wait), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void SessionEnd::request() {
  {
    std::lock_guard lock(mutex_);
    // A repeated request keeps the first deadline, so it cannot prolong the wait.
    if (deadline_) return;
    deadline_ = Clock::now() + quit_wait_;
  }
  // Only after the deadline is stored: wait_readable, once woken, looks for it.
  if (wake_.valid()) {
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }
}

std::optional<SessionEnd::Clock::time_point> SessionEnd::deadline() const {
  std::lock_guard lock(mutex_);
  return deadline_;
}

bool SessionEnd::passed() const {
  const auto at = deadline();
  return at && Clock::now() >= *at;
}

std::chrono::milliseconds SessionEnd::within(std::chrono::milliseconds wait) const {
  const auto at = deadline();
  if (!at) return wait;
  // Rounded up: 0.4 ms left gives 1 ms, not zero; a passed deadline clamps to zero.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), wait);
}

}  // namespace palomerine::core::external
