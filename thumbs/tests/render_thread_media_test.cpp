// render_thread_media_test.cpp: the "thumbs-render" thread over a session
// prepared by hand, rendering real H.264 keyframes: which fetched keyframe it
// picks, what it caches and delivers, how it logs failures, its priority and
// its end.
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "thumbs/src/render_launch.h"
#include "thumbs/tests/foreground_config.h"

namespace palomerine::thumbs {
namespace {

using namespace std::chrono_literals;

Bytes keyframe() {
  static const Bytes bytes = [] {
    const std::string file = rig::read_file(rig::fixture_path("key_h264.h264"));
    return Bytes(file.begin(), file.end());
  }();
  return bytes;
}

// A session of a 640x360 H.264 video with keyframes every second, and the
// thumbnails its render thread delivers.
// What the render thread delivered; shared with it, as it may outlive a test.
struct Deliveries {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<const Thumb>> thumbs;
};

struct Rig {
  std::shared_ptr<Session> session = std::make_shared<Session>();
  std::shared_ptr<Deliveries> deliveries = std::make_shared<Deliveries>();

  RenderLaunch launch(std::uint64_t cache_capacity = 256, std::chrono::milliseconds idle = 10s) {
    auto video = std::make_shared<OpenedVideo>();
    video->track.video = container::MkvVideo{.pixel_width = 640, .pixel_height = 360, .display_width = 640,
                                             .display_height = 360};
    for (std::uint64_t i = 0; i < 20; ++i) video->keyframes.push_back({std::nullopt, std::nullopt, i * 1000, i * 100});
    RenderLaunch l;
    l.config = foreground_config();
    l.config.cache_capacity = cache_capacity;
    l.config.idle_timeout = idle;
    l.codec = CodecKind::Avc;
    l.out_width = 480;
    l.out_height = 270;
    l.session = session;
    l.video = std::move(video);
    l.deliver = [deliveries = deliveries](std::shared_ptr<const Thumb> thumb) {
      std::lock_guard lock(deliveries->mutex);
      deliveries->thumbs.push_back(std::move(thumb));
      deliveries->changed.notify_all();
    };
    return l;
  }
  void fetched(std::uint64_t generation, std::size_t index, Bytes packet = keyframe()) {
    std::lock_guard lock(session->mutex);
    session->state.fetched.push_back({generation, index, std::move(packet)});
    session->state.in_flight.insert(index);
  }
  void start(RenderLaunch l) {
    ASSERT_FALSE(start_render_thread(std::move(l)).has_value());
    session->changed.notify_all();
  }
  // Waits until nothing is fetched or in flight any more. A failed render
  // wakes no one, so this looks again every few milliseconds.
  bool settled() {
    std::unique_lock lock(session->mutex);
    for (int i = 0; i < 12000; ++i) {
      if (session->state.fetched.empty() && session->state.in_flight.empty()) return true;
      session->changed.wait_for(lock, 5ms);
    }
    return false;
  }
  // Waits until `count` thumbnails were delivered.
  std::vector<std::shared_ptr<const Thumb>> delivered(std::size_t count) {
    std::unique_lock lock(deliveries->mutex);
    deliveries->changed.wait_for(lock, 60s, [&] { return deliveries->thumbs.size() >= count; });
    return deliveries->thumbs;
  }
  bool cached(std::size_t index) {
    std::unique_lock lock(session->mutex);
    return session->changed.wait_for(lock, 60s, [&] { return session->state.cache.contains(index); });
  }
  ~Rig() { session->stop(); }
};

TEST(RenderThreadMedia, TheWantedKeyframeWinsAndTheOthersAreDropped) {
  Rig rig;
  {
    std::lock_guard lock(rig.session->mutex);
    rig.session->state.wanted = WantedKeyframe{5, 3};
    rig.session->state.request_generation = 4;
  }
  rig.fetched(3, 5);
  rig.fetched(4, 7);
  rig.start(rig.launch());
  ASSERT_TRUE(rig.cached(5));
  ASSERT_TRUE(rig.settled());
  std::lock_guard lock(rig.session->mutex);
  EXPECT_FALSE(rig.session->state.cache.contains(7));
  EXPECT_EQ(rig.session->state.delivered_generation, 3u);
  const auto& thumb = *rig.session->state.cache.at(5);
  EXPECT_EQ(thumb.time_ms, 5000u);
  EXPECT_EQ(thumb.width, 480u);
  EXPECT_EQ(thumb.height, 270u);
  EXPECT_EQ(thumb.jpeg.at(0), 0xFF);
}

TEST(RenderThreadMedia, OtherwiseTheNewestGenerationAndOnlyNewerAnswersAreDelivered) {
  Rig rig;
  {
    std::lock_guard lock(rig.session->mutex);
    rig.session->state.wanted = WantedKeyframe{9, 5};
  }
  rig.fetched(3, 5);
  rig.fetched(4, 7);
  rig.start(rig.launch());
  ASSERT_TRUE(rig.cached(7));
  ASSERT_TRUE(rig.settled());
  {
    std::lock_guard lock(rig.session->mutex);
    EXPECT_EQ(rig.session->state.delivered_generation, 4u);
    EXPECT_FALSE(rig.session->state.cache.contains(5));
    // A cache hit answered generation 6 meanwhile: an older render is kept, not sent.
    rig.session->state.delivered_generation = 6;
  }
  rig.fetched(3, 2);
  rig.session->changed.notify_all();
  ASSERT_TRUE(rig.cached(2));
  ASSERT_TRUE(rig.settled());
  const auto delivered = rig.delivered(1);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0]->time_ms, 7000u);
}

TEST(RenderThreadMedia, TheCacheDropsItsOldestBeyondCapacity) {
  Rig rig;
  rig.start(rig.launch(/*cache_capacity=*/3, /*idle=*/20ms));
  for (std::size_t index : {1u, 2u, 3u, 4u}) {
    rig.fetched(index, index);
    rig.session->changed.notify_all();
    ASSERT_TRUE(rig.cached(index));
    // Past the idle time-out the decoder is freed; the next keyframe makes a new one.
    if (index == 2) std::this_thread::sleep_for(60ms);
  }
  std::unique_lock lock(rig.session->mutex);
  EXPECT_FALSE(rig.session->state.cache.contains(1));
  EXPECT_EQ(rig.session->state.cache_order, (std::deque<std::size_t>{2, 3, 4}));
  EXPECT_EQ(rig.delivered(4).size(), 4u);
}

TEST(RenderThreadMedia, FailuresAreRememberedAndLoggedOncePerRun) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (!log) GTEST_SKIP() << "another logger is installed";
  (void)log->take();
  Rig rig;
  rig.start(rig.launch());
  const Bytes garbage(3000, 0x5a);
  for (std::size_t index : {1u, 2u}) {
    rig.fetched(index, index, garbage);
    rig.session->changed.notify_all();
    ASSERT_TRUE(rig.settled());
  }
  rig.fetched(3, 3);
  rig.session->changed.notify_all();
  ASSERT_TRUE(rig.cached(3));
  rig.fetched(4, 4, garbage);
  rig.session->changed.notify_all();
  ASSERT_TRUE(rig.settled());
  {
    std::lock_guard lock(rig.session->mutex);
    EXPECT_EQ(rig.session->state.failed, (std::set<std::size_t>{1, 2, 4}));
  }
  const std::vector<std::string> warnings = log->take(base::LogLevel::Warn, "thumbnails");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[0].starts_with("decoding the keyframe at 1000 ms failed: decode: ")) << warnings[0];
  EXPECT_TRUE(warnings[1].starts_with("decoding the keyframe at 4000 ms failed: decode: ")) << warnings[1];
}

// The scheduling class and nice value of this process's "thumbs-render" thread.
std::optional<std::pair<int, int>> render_thread_priority() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return std::nullopt;
  std::optional<std::pair<int, int>> found;
  while (dirent* entry = readdir(tasks)) {
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "thumbs-render") {
      const pid_t tid = std::stoi(entry->d_name);
      found = std::pair{sched_getscheduler(tid), getpriority(PRIO_PROCESS, static_cast<id_t>(tid))};
    }
  }
  closedir(tasks);
  return found;
}

TEST(RenderThreadMedia, RunsIdleAndEndsWhenTheSessionStops) {
  Rig rig;
  RenderLaunch launch = rig.launch();
  launch.config.low_priority = true;
  rig.start(std::move(launch));
  // The thread lowers itself before it looks for work. It gets none here: an
  // idle-class thread may wait minutes for the time to render on a busy
  // machine, and what this test checks is its class and its end.
  std::optional<std::pair<int, int>> priority;
  for (int i = 0; i < 12000; ++i) {
    priority = render_thread_priority();
    if (priority && priority->first == SCHED_IDLE) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(priority.has_value());
  EXPECT_EQ(priority->first, SCHED_IDLE);
  EXPECT_EQ(priority->second, 19);

  rig.session->stop();
  for (int i = 0; i < 12000 && rig.session.use_count() > 1; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(rig.session.use_count(), 1);
}

}  // namespace
}  // namespace palomerine::thumbs
