// opening_slots.h: the bound on thumbnail handles opening their videos at
// once. Each opening holds a thread and its connections until the server
// answers or a time-out ends it, so a page that switches previews quickly
// must not start an opening per switch: past the bound a handle waits in
// line and opens when an opening ends. The handles (lazy.h) take a slot
// before they start "thumbnails-open", hand the thread over to be kept here
// and give the slot back when that thread is done; the close path waits for
// the kept threads. Any thread; the handle's state lock may be held when
// taking a slot or handing a thread over, never when giving a slot back.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/src/thread.h"

namespace palomerine::thumbs {

// Openings in flight in the whole process. The player keeps one handle and
// closes the one it switches away from, whose opening then ends within about
// a second; four leave room for a few switches in that second.
inline constexpr std::size_t kMaxOpenings = 4;

// A handle waiting in line for a slot.
class SlotWaiter {
 public:
  virtual ~SlotWaiter() = default;
  // The slot is offered; true when the waiter took it (it has started its
  // opening and gives the slot back later), false when it no longer wants it.
  // Called without the slots' lock held.
  virtual bool take_offered_slot() = 0;
};

class OpeningSlots {
 public:
  explicit OpeningSlots(std::size_t capacity) : capacity_(capacity) {}

  // True when a slot was free and is now the caller's. Otherwise `waiter`
  // is put in line and offered the next slot that frees.
  bool take_or_wait(const std::shared_ptr<SlotWaiter>& waiter);
  // Ends the caller's hold of a slot: it is offered to the waiters in line,
  // oldest first, until one takes it; with none left it is free.
  void give_back();
  // Takes `waiter` out of the line (a handle closed while waiting).
  void leave_line(const SlotWaiter* waiter);

  // Keeps the "thumbnails-open" thread of a slot's holder, so that the
  // close can wait for it; threads kept earlier that have ended are joined.
  void keep_thread(base::JoinHandle thread);
  // Waits for every kept thread to end, at most `timeout` in all; true when
  // none is left. For the close: once every handle is closed, their openings
  // are cancelled and end within about a second. Not from a kept thread.
  bool join_threads(std::chrono::milliseconds timeout);

  std::size_t taken() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  struct InLine {
    const SlotWaiter* key;  // compared only, never followed
    std::weak_ptr<SlotWaiter> waiter;
  };
  std::size_t taken_ = 0;   // guarded by mutex_
  std::deque<InLine> line_;  // guarded by mutex_; oldest first
  // Guarded by mutex_: at most one per slot runs, with those that ended
  // since the last keep_thread.
  std::vector<base::JoinHandle> threads_;
};

// The process's slots, kMaxOpenings of them; made on first use, never
// destroyed (detached opening threads give slots back at any time).
const std::shared_ptr<OpeningSlots>& opening_slots();

}  // namespace palomerine::thumbs
