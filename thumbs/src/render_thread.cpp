// render_thread.cpp: the "thumbs-render" thread of an opened video. It takes
// the keyframes the fetch workers left in the session, renders one at a time,
// caches each finished thumbnail and hands it on when it answers the latest
// request. It runs at the lowest priority the system offers, and frees its
// decoder after the idle time-out.
#include <chrono>
#include <utility>

#include "base/src/log.h"
#include "base/src/number_text.h"
#include "base/src/thread.h"
#include "thumbs/src/low_priority.h"
#include "thumbs/src/render_launch.h"
#include "thumbs/src/renderer.h"
#include "thumbs/src/thumbs_log.h"

namespace palomerine::thumbs {
namespace {

// The wanted keyframe if it was fetched, else the newest generation (the later
// one of equals); every other fetched keyframe is dropped. Session lock held.
FetchedKeyframe pick(SessionState& state) {
  std::vector<FetchedKeyframe>& fetched = state.fetched;
  std::size_t chosen = fetched.size();
  if (state.wanted) {
    for (std::size_t i = 0; i < fetched.size(); ++i) {
      if (fetched[i].index == state.wanted->index) {
        chosen = i;
        break;
      }
    }
  }
  if (chosen == fetched.size()) {
    chosen = 0;
    for (std::size_t i = 1; i < fetched.size(); ++i) {
      if (fetched[i].generation >= fetched[chosen].generation) chosen = i;
    }
  }
  FetchedKeyframe entry = std::move(fetched[chosen]);
  for (std::size_t i = 0; i < fetched.size(); ++i) {
    if (i != chosen) state.in_flight.erase(fetched[i].index);
  }
  fetched.clear();
  return entry;
}

// Caches `thumb` under `index`; the oldest thumbnails leave beyond `capacity`.
void cache_thumb(SessionState& state, std::size_t index, std::shared_ptr<const Thumb> thumb, std::uint64_t capacity) {
  auto [at, inserted] = state.cache.try_emplace(index, thumb);
  if (!inserted) {
    at->second = std::move(thumb);  // keeps its place in the order
    return;
  }
  state.cache_order.push_back(index);
  while (state.cache_order.size() > capacity) {
    state.cache.erase(state.cache_order.front());
    state.cache_order.pop_front();
  }
}

struct RenderThread {
  RenderLaunch launch;
  ThumbRenderer renderer;

  void run() {
    if (launch.config.low_priority) lower_thread_priority();
    Session& session = *launch.session;
    std::unique_lock lock(session.mutex);
    while (!session.state.shutdown) {
      if (session.state.fetched.empty()) {
        wait_for_work(lock);
        continue;
      }
      FetchedKeyframe entry = pick(session.state);
      lock.unlock();
      base::Result<Bytes, ThumbsError> jpeg = render_keyframe(renderer, entry.packet);
      entry.packet = {};
      lock.lock();
      session.state.in_flight.erase(entry.index);
      if (jpeg.has_value()) {
        finish(lock, entry, std::move(jpeg).value());
      } else {
        fail(entry, jpeg.error());
      }
    }
  }

  // Waits for fetched keyframes; after the idle time-out with nothing to do
  // the decoder is freed (outside the lock: freeing may wait for FFmpeg's
  // threads) and the next render makes a new one.
  void wait_for_work(std::unique_lock<std::mutex>& lock) {
    Session& session = *launch.session;
    const auto idle = std::chrono::duration_cast<std::chrono::steady_clock::duration>(launch.config.idle_timeout);
    const std::cv_status woke = session.changed.wait_for(lock, idle);
    if (woke == std::cv_status::timeout && session.state.fetched.empty() && holds_idle_resources(renderer)) {
      lock.unlock();
      release_idle(renderer);
      lock.lock();
    }
  }

  void finish(std::unique_lock<std::mutex>& lock, const FetchedKeyframe& entry, Bytes jpeg) {
    SessionState& state = launch.session->state;
    state.failure_logged = false;
    auto thumb = std::make_shared<const Thumb>(Thumb{std::move(jpeg), launch.video->keyframes[entry.index].time_ms,
                                                     renderer.out_width, renderer.out_height});
    cache_thumb(state, entry.index, thumb, launch.config.cache_capacity);
    const bool wanted = state.wanted && state.wanted->index == entry.index;
    const bool deliver = entry.generation > state.delivered_generation || wanted;
    if (deliver) state.delivered_generation = std::max(state.delivered_generation, entry.generation);
    lock.unlock();
    launch.session->changed.notify_all();
    if (deliver && launch.deliver) launch.deliver(std::move(thumb));
    lock.lock();
  }

  void fail(const FetchedKeyframe& entry, const ThumbsError& error) {
    SessionState& state = launch.session->state;
    state.failed.insert(entry.index);
    if (state.failure_logged) return;
    state.failure_logged = true;
    // Logged under the session lock as the fetch workers do: the log writer
    // takes no lock of ours.
    LOG_WARN(kThumbsLogTarget, "decoding the keyframe at " + base::integer_text(launch.video->keyframes[entry.index].time_ms) +
                             " ms failed: " + thumbs_error_fmt(error));
  }
};

}  // namespace

base::Failure start_render_thread(RenderLaunch launch) {
  const container::MkvVideo video = launch.video->track.video.value_or(container::MkvVideo{});
  base::Result<ThumbRenderer, ThumbsError> renderer =
      make_thumb_renderer(launch.config, video, launch.codec, launch.out_width, launch.out_height);
  if (!renderer.has_value()) return thumbs_error_fmt(renderer.error());
  auto started = base::spawn_thread("thumbs-render", [thread = RenderThread{std::move(launch), std::move(renderer).value()}]() mutable {
    thread.run();
  });
  if (!started.has_value()) return std::move(started).error();
  return std::nullopt;
}

}  // namespace palomerine::thumbs
