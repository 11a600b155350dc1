// fake_render.h: a stand-in render side for the engine's tests. It takes the
// fetch workers' packets from the session as the render thread does, keeps
// each packet itself as the thumbnail's "JPEG" (so a test sees exactly what
// was fetched) and delivers by the session's generation rule. It counts what
// it rendered and can refuse to start.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/src/thread.h"
#include "thumbs/src/lazy.h"
#include "thumbs/src/render_launch.h"

namespace palomerine::thumbs::test {

struct FakeRenderCounts {
  std::atomic<int> launches{0};
  std::atomic<int> renders{0};
  std::mutex mutex;
  std::vector<std::size_t> rendered;  // keyframe indexes, in render order
  base::Failure refuse;               // when set, starting fails with it
};

struct FakeRender {
  // Shared with the threads, which may outlive the test's own FakeRender.
  std::shared_ptr<FakeRenderCounts> counts = std::make_shared<FakeRenderCounts>();

  LazyHooks hooks(std::function<std::chrono::steady_clock::time_point()> now = nullptr) {
    LazyHooks hooks;
    if (now) hooks.now = std::move(now);
    hooks.start_render = [counts = counts](RenderLaunch launch) -> base::Failure {
      ++counts->launches;
      if (counts->refuse) return counts->refuse;
      auto started =
          base::spawn_thread("thumbs-render", [counts, launch = std::move(launch)]() { run(*counts, launch); });
      if (!started.has_value()) return started.error();
      started.value().detach();
      return std::nullopt;
    };
    return hooks;
  }

  static void run(FakeRenderCounts& counts, const RenderLaunch& launch) {
    Session& session = *launch.session;
    std::unique_lock lock(session.mutex);
    while (true) {
      if (session.state.shutdown) return;
      if (session.state.fetched.empty()) {
        session.changed.wait(lock);
        continue;
      }
      auto& fetched = session.state.fetched;
      auto pick = fetched.end();
      if (session.state.wanted) {
        pick = std::find_if(fetched.begin(), fetched.end(),
                            [&](const FetchedKeyframe& f) { return f.index == session.state.wanted->index; });
      }
      if (pick == fetched.end()) {
        pick = std::max_element(fetched.begin(), fetched.end(), [](const FetchedKeyframe& a, const FetchedKeyframe& b) {
          return a.generation <= b.generation;
        });
      }
      FetchedKeyframe entry = std::move(*pick);
      fetched.erase(pick);
      for (const FetchedKeyframe& dropped : fetched) session.state.in_flight.erase(dropped.index);
      fetched.clear();
      session.state.in_flight.erase(entry.index);
      auto thumb = std::make_shared<const Thumb>(
          Thumb{std::move(entry.packet), launch.video->keyframes[entry.index].time_ms, launch.out_width,
                launch.out_height});
      session.state.cache[entry.index] = thumb;
      session.state.cache_order.push_back(entry.index);
      const bool deliver = entry.generation > session.state.delivered_generation ||
                           (session.state.wanted && session.state.wanted->index == entry.index);
      if (deliver) session.state.delivered_generation = std::max(session.state.delivered_generation, entry.generation);
      {
        std::lock_guard count(counts.mutex);
        counts.rendered.push_back(entry.index);
      }
      ++counts.renders;
      lock.unlock();
      session.changed.notify_all();
      if (deliver) launch.deliver(std::move(thumb));
      lock.lock();
    }
  }
};

// A listener that keeps every event; any thread.
class RecordingListener final : public ThumbListener {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ThumbEvent> events;
  };
  explicit RecordingListener(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void on_thumb_event(ThumbEvent event) override {
    std::lock_guard lock(shared_->mutex);
    shared_->events.push_back(std::move(event));
    shared_->changed.notify_all();
  }

 private:
  std::shared_ptr<Shared> shared_;
};

// Waits until `count` events arrived; false after `timeout`.
inline bool wait_for_events(RecordingListener::Shared& shared, std::size_t count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  std::unique_lock lock(shared.mutex);
  return shared.changed.wait_for(lock, timeout, [&] { return shared.events.size() >= count; });
}

}  // namespace palomerine::thumbs::test
