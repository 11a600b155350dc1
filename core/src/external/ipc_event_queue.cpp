// ipc_event_queue.cpp: the bounded, coalescing event queue.
#include "core/src/external/ipc_event_queue.h"

#include <utility>
#include <variant>

namespace palomerine::core::external {

// Passes events from the reader to the consumer under one mutex, as a list in arrival order plus
// an index by property name whose iterators point into that list. push blocks on room_ until
// take_all empties the list or close ends the wait. Both notify after releasing the mutex, so a
// woken push can lock it at once.
IpcEventQueue::Push IpcEventQueue::push(player::MpvEvent event, std::size_t bytes) {
  std::unique_lock lock(mutex_);
  const auto* change = std::get_if<player::MpvEvent::PropertyChange>(&event.value);
  std::string name = change ? change->name : std::string();
  if (change) {
    if (const auto waiting = changes_.find(name); waiting != changes_.end()) {
      bytes_ -= waiting->second->bytes;
      entries_.erase(waiting->second);
      changes_.erase(waiting);
    }
  }
  // A replaced change has made its room, unless the new one is larger.
  room_.wait(lock, [&] {
    // An oversized event may enter an empty queue: with a limit of 100, one of 150 leaves bytes_
    // at 150. Testing bytes_ first keeps the unsigned 100 - 150 from wrapping.
    return closed_ || entries_.empty() ||
           (entries_.size() < max_events_ && bytes_ <= max_bytes_ && bytes <= max_bytes_ - bytes_);
  });
  if (closed_) return Push::Closed;
  entries_.push_back(Entry{std::move(event), bytes});
  bytes_ += bytes;
  if (change) changes_.emplace(std::move(name), std::prev(entries_.end()));
  // Replacing a change leaves told_ set, so the replacement gives Queued: the earlier note still
  // stands.
  return std::exchange(told_, true) ? Push::Queued : Push::First;
}

std::vector<player::MpvEvent> IpcEventQueue::take_all() {
  std::vector<player::MpvEvent> taken;
  {
    std::lock_guard lock(mutex_);
    taken.reserve(entries_.size());
    for (Entry& entry : entries_) taken.push_back(std::move(entry.event));
    entries_.clear();
    changes_.clear();
    bytes_ = 0;
    told_ = false;
  }
  room_.notify_all();
  return taken;
}

void IpcEventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

}  // namespace palomerine::core::external
