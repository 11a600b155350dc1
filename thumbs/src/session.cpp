/*
 * Turns a position into a wanted keyframe and answers from the cache where it can. On a miss,
 * request() leaves the want and its generation in the shared state and wakes the waiting threads;
 * stop() ends the render loop through the same state.
 */
#include "thumbs/src/session.h"

#include <algorithm>

namespace palomerine::thumbs {

std::size_t choose_keyframe(std::span<const container::KeyframeEntry> keyframes, std::uint64_t position_ms) {
  auto after = std::upper_bound(keyframes.begin(), keyframes.end(), position_ms,
                                [](std::uint64_t position, const container::KeyframeEntry& entry) {
                                  return position < entry.time_ms;
                                });
  auto count = static_cast<std::size_t>(after - keyframes.begin());
  // With keyframes at 0, 2000 and 4000 ms, position 2000 gives count 2, so index 1. A position
  // before the first keyframe gives 0 instead of wrapping.
  return count == 0 ? 0 : count - 1;
}

std::shared_ptr<const Thumb> Session::request(std::span<const container::KeyframeEntry> keyframes,
                                              std::uint64_t position_ms,
                                              std::optional<std::uint64_t> showing_ms) {
  const std::size_t chosen = choose_keyframe(keyframes, position_ms);
  std::shared_ptr<const Thumb> answer;
  {
    std::lock_guard lock(mutex);
    const std::uint64_t generation = ++state.request_generation;
    // A failed keyframe is tried again only once another one was wanted between.
    if (!state.wanted || state.wanted->index != chosen) state.failed.clear();
    state.wanted = WantedKeyframe{chosen, generation};
    auto cached = state.cache.find(chosen);
    if (cached != state.cache.end()) {
      // Stops an older keyframe still being rendered from being delivered over this answer.
      state.delivered_generation = generation;
      if (!(showing_ms && *showing_ms == cached->second->time_ms)) answer = cached->second;
      return answer;
    }
  }
  changed.notify_all();
  return nullptr;
}

void Session::stop() {
  {
    std::lock_guard lock(mutex);
    state.shutdown = true;
  }
  changed.notify_all();
}

}  // namespace palomerine::thumbs
