#include "thumbs/src/opening_slots.h"

#include <utility>

namespace palomerine::thumbs {

bool OpeningSlots::take_or_wait(const std::shared_ptr<SlotWaiter>& waiter) {
  std::lock_guard lock(mutex_);
  if (taken_ < capacity_) {
    ++taken_;
    return true;
  }
  // Handles dropped while in line leave their place behind; clear them here
  // so the line never outgrows the handles that still live.
  std::erase_if(line_, [](const InLine& entry) { return entry.waiter.expired(); });
  line_.push_back({waiter.get(), waiter});
  return false;
}

void OpeningSlots::give_back() {
  while (true) {
    std::shared_ptr<SlotWaiter> next;
    {
      std::lock_guard lock(mutex_);
      while (!next && !line_.empty()) {
        next = line_.front().waiter.lock();
        line_.pop_front();
      }
      if (!next) {
        if (taken_ > 0) --taken_;
        return;
      }
    }
    // The slot passes on still taken; a waiter that lets it go hands it on.
    if (next->take_offered_slot()) return;
  }
}

void OpeningSlots::leave_line(const SlotWaiter* waiter) {
  std::lock_guard lock(mutex_);
  // The waiter is not followed here: locking it could make this the last
  // owner and run its destructor under the lock.
  std::erase_if(line_, [waiter](const InLine& entry) { return entry.key == waiter || entry.waiter.expired(); });
}

void OpeningSlots::keep_thread(base::JoinHandle thread) {
  std::lock_guard lock(mutex_);
  // A wait of 0 joins only what has ended; the caller's own thread, when it
  // is a kept one, stays.
  std::vector<base::JoinHandle> running;
  for (base::JoinHandle& kept : threads_) {
    if (!kept.join_for(std::chrono::milliseconds(0))) running.push_back(std::move(kept));
  }
  running.push_back(std::move(thread));
  threads_ = std::move(running);
}

bool OpeningSlots::join_threads(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (true) {
    std::vector<base::JoinHandle> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(threads_);
    }
    if (running.empty()) return true;
    // Joined without the lock: an ending opening gives its slot back, which
    // may start the opening of a handle still in line and keep its thread.
    bool ended = true;
    for (base::JoinHandle& thread : running) ended = thread.join_for(base::time_left(deadline)) && ended;
    if (!ended) {
      std::lock_guard lock(mutex_);
      for (base::JoinHandle& thread : running) {
        if (thread.joinable()) threads_.push_back(std::move(thread));
      }
      return false;
    }
  }
}

std::size_t OpeningSlots::taken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

const std::shared_ptr<OpeningSlots>& opening_slots() {
  static const auto& slots = *new std::shared_ptr<OpeningSlots>(std::make_shared<OpeningSlots>(kMaxOpenings));
  return slots;
}

}  // namespace palomerine::thumbs
