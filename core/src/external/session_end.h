// session_end.h: `SessionEnd`, the close of one external player, shared by
// its handle (main thread) and its "external-mpv" thread. After a close, mpv
// has a while to quit by itself; past that deadline the thread stops waiting
// on mpv and ends it (SIGTERM, then SIGKILL), so that a player that stopped
// answering still ends, and its socket goes with it.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "base/src/owned.h"

namespace palomerine::core::external {

class SessionEnd {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SessionEnd(std::chrono::milliseconds quit_wait);

  // Any thread, once counts: mpv has `quit_wait` from now. Wakes the
  // thread's waits on mpv's socket.
  void request();
  // The deadline, once the close was requested.
  std::optional<Clock::time_point> deadline() const;
  // True once the deadline has passed.
  bool passed() const;
  // `wait` cut to the time left before the deadline (none left: zero).
  std::chrono::milliseconds within(std::chrono::milliseconds wait) const;
  // Readable once the close was requested; -1 when the system gave no
  // descriptor (waits then see the close at their next turn).
  int wake_fd() const { return wake_.get(); }

 private:
  const std::chrono::milliseconds quit_wait_;
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> deadline_;  // guarded by `mutex_`
  base::UniqueFd wake_;
};

}  // namespace palomerine::core::external
