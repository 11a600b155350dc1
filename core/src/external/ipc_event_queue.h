// ipc_event_queue.h: `IpcEventQueue`, mpv's events on their way from the
// event reader ("external-mpv-events") to "external-mpv". It is bounded, so
// that an mpv that sends faster than the page can take it makes the reader
// wait (and mpv with it) instead of growing memory: a change of a property
// replaces the change of the same property still waiting, since only the
// newest state matters; any other event waits for room. The reader tells
// "external-mpv" over its channel only when the queue was empty, so the
// channel holds at most one such note and the page's requests never queue
// behind a flood.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/src/player/mpv_events.h"

namespace palomerine::core::external {

// Far above what a playing mpv has waiting at once (a handful of
// properties change together); the bytes are those of the lines read.
inline constexpr std::size_t kMaxQueuedIpcEvents = 256;
inline constexpr std::size_t kMaxQueuedIpcBytes = 16 << 20;

class IpcEventQueue {
 public:
  enum class Push { Queued, First, Closed };

  explicit IpcEventQueue(std::size_t max_events = kMaxQueuedIpcEvents, std::size_t max_bytes = kMaxQueuedIpcBytes)
      : max_events_(max_events), max_bytes_(max_bytes) {}

  // Reader: queues `event`, read from a line of `bytes` bytes. A property
  // change first drops the waiting change of the same property and goes
  // last, as the newest. Waits while the queue is full (one event always fits
  // an empty queue). First for the first event since the consumer last took
  // the queue, so that it is told once; Closed, and the event dropped, once
  // the consumer is gone.
  Push push(player::MpvEvent event, std::size_t bytes);

  // Consumer: every queued event, oldest first; the queue is empty after.
  std::vector<player::MpvEvent> take_all();

  // Consumer: it is gone; a push waiting for room, and every later push,
  // returns Closed.
  void close();

 private:
  struct Entry {
    player::MpvEvent event;
    std::size_t bytes;
  };

  const std::size_t max_events_;
  const std::size_t max_bytes_;
  std::mutex mutex_;
  std::condition_variable room_;
  // Guarded by `mutex_`:
  std::list<Entry> entries_;
  // The waiting change of each property, by name.
  std::unordered_map<std::string, std::list<Entry>::iterator> changes_;
  std::size_t bytes_ = 0;
  bool told_ = false;  // First was returned since the last take
  bool closed_ = false;
};

}  // namespace palomerine::core::external
