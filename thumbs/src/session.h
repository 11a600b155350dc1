// session.h: `Session`, the state one opened video's threads share. The
// handle records each preview request in it (on the caller's thread, under
// the handle's lock); the "thumbs-fetch" workers claim the wanted keyframe and
// leave its packet in `fetched`; the "thumbs-render" thread takes packets,
// caches finished thumbnails and decides which of them the listener sees.
//
// Scheduling: the latest request wins. Every request gets the next generation;
// only the keyframe of the latest one is wanted; a fetched keyframe carries
// the generation it was claimed for, and a thumbnail reaches the listener only
// when it answers a request newer than any answered so far, or is exactly
// what is wanted now.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "container/src/keyframe.h"
#include "thumbs/src/opened_video.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

struct WantedKeyframe {
  std::size_t index = 0;
  std::uint64_t generation = 0;
};

// Every field is guarded by Session::mutex.
struct SessionState {
  std::optional<WantedKeyframe> wanted;  // written by request
  std::vector<FetchedKeyframe> fetched;  // fetch workers append, the render thread takes all
  std::deque<std::size_t> cache_order;   // cached indexes, oldest first; render thread
  std::set<std::size_t> in_flight;       // claimed, not yet rendered or dropped
  // Fetch or decode failed since the wanted keyframe last changed.
  std::set<std::size_t> failed;
  std::map<std::size_t, std::shared_ptr<const Thumb>> cache;  // render thread only writes
  std::uint64_t request_generation = 0;    // the first request gets 1
  std::uint64_t delivered_generation = 0;  // highest generation answered
  // A failure has been logged since the last successful render: failures are
  // logged once per run of them.
  bool failure_logged = false;
  bool shutdown = false;  // set once by stop; every thread leaves when it sees it
};

class Session {
 public:
  // Records a request for the keyframe at or before `position_ms` and returns
  // the cached thumbnail worth sending at once, if any. No I/O; a cache hit
  // wakes no thread. `keyframes` is the opened video's index.
  std::shared_ptr<const Thumb> request(std::span<const container::KeyframeEntry> keyframes,
                                       std::uint64_t position_ms,
                                       std::optional<std::uint64_t> showing_ms);
  // Tells every thread of the session to end; one-way.
  void stop();

  std::mutex mutex;
  // Notified to all, never one: on a cache miss, on stop, after every fetch
  // attempt and after every successful render.
  std::condition_variable changed;
  SessionState state;  // guarded by `mutex`
};

// The index of the last keyframe at or before `position_ms`; 0 when there is
// none (a position before the first keyframe takes the first).
std::size_t choose_keyframe(std::span<const container::KeyframeEntry> keyframes, std::uint64_t position_ms);

}  // namespace palomerine::thumbs
