// The thumbnail handle over the loopback server, with a stand-in render side
// that hands back each fetched packet as the picture: opening once, the
// latest position winning, cached answers without I/O, the retry of a
// network failure, final failures (a proxy variable that is not used among
// them), and silence after close.
#include "thumbs/src/lazy.h"
#include "thumbs/src/open_video.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/process.h"
#include "tests/rig/scoped_env.h"
#include "tests/rig/unusable_proxies.h"
#include "thumbs/tests/fake_render.h"

namespace palomerine::thumbs {
namespace {

using namespace std::chrono_literals;
using test::FakeRender;
using test::RecordingListener;

struct Rig {
  rig::TestHttpServer server;
  FakeRender render;
  std::shared_ptr<RecordingListener::Shared> events = std::make_shared<RecordingListener::Shared>();

  std::shared_ptr<LazyThumbs> handle(const std::string& path, LazyHooks hooks) {
    return LazyThumbs::create(server.url(path), ThumbsConfig{}, std::make_unique<RecordingListener>(events),
                              std::move(hooks));
  }
  std::vector<ThumbEvent> taken() {
    std::lock_guard lock(events->mutex);
    return events->events;
  }
  std::size_t probes(const std::string& path) {
    std::size_t count = 0;
    for (const auto& r : server.requests_for(path)) count += r.range == "bytes=0-262143";
    return count;
  }
};

std::uint64_t thumb_time(const ThumbEvent& event) {
  const auto* thumb = std::get_if<ThumbEvent::Thumb>(&event.value);
  return thumb ? thumb->thumb->time_ms : UINT64_MAX;
}
std::string failure_text(const ThumbEvent& event) {
  const auto* failed = std::get_if<ThumbEvent::Failed>(&event.value);
  return failed ? failed->message : "(a thumbnail)";
}

// The time of a fixture's keyframe (its cues carry the encoder's delay).
std::uint64_t keyframe_time(const char* fixture, std::size_t index) {
  auto opening = open_video(rig::fixture_path(fixture), ThumbsConfig{});
  return opening.has_value() ? opening.value().video.keyframes.at(index).time_ms : 0;
}

// Until the opening thread has let the handle go, after its owner did.
bool wait_released(const std::weak_ptr<LazyThumbs>& handle) {
  for (int i = 0; i < 2000 && !handle.expired(); ++i) std::this_thread::sleep_for(5ms);
  return handle.expired();
}

TEST(LazyThumbs, OpensOnceAndPreviewsOnlyTheLatestPendingPosition) {
  Rig rig;
  rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  rig.server.behave("/v.mkv", {.stall = 150ms});
  auto handle = rig.handle("/v.mkv", rig.render.hooks());
  for (std::uint64_t position : {100, 4500, 1200, 2500, 3999, 3400}) handle->request(ThumbRequest{position, {}});
  ASSERT_TRUE(test::wait_for_events(*rig.events, 1));
  rig.server.behave("/v.mkv", {});

  std::vector<ThumbEvent> events = rig.taken();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(thumb_time(events[0]), keyframe_time("h264_aac.mkv", 3));
  EXPECT_EQ(rig.render.counts->launches, 1);
  EXPECT_EQ(rig.probes("/v.mkv"), 1u);

  // A revisit comes from the cache, at once and without a request; the
  // picture the page shows already is not sent again.
  rig.server.clear_requests();
  handle->request(ThumbRequest{3500, keyframe_time("h264_aac.mkv", 3)});
  EXPECT_EQ(rig.taken().size(), 1u);
  handle->request(ThumbRequest{3500, {}});
  ASSERT_EQ(rig.taken().size(), 2u);
  EXPECT_EQ(thumb_time(rig.taken()[1]), keyframe_time("h264_aac.mkv", 3));
  EXPECT_TRUE(rig.server.requests().empty());
  EXPECT_EQ(rig.render.counts->renders, 1);
  handle->close();
}

TEST(LazyThumbs, TwoRequestsForOneKeyframeFetchItOnceWithOneRequest) {
  Rig rig;
  rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  auto handle = rig.handle("/v.mkv", rig.render.hooks());
  handle->request(ThumbRequest{0, {}});
  ASSERT_TRUE(test::wait_for_events(*rig.events, 1));

  rig.server.clear_requests();
  handle->request(ThumbRequest{3200, {}});
  handle->request(ThumbRequest{3300, {}});
  ASSERT_TRUE(test::wait_for_events(*rig.events, 2));
  std::this_thread::sleep_for(50ms);  // a second fetch, were there one, would show now
  EXPECT_EQ(rig.server.requests().size(), 1u);
  EXPECT_EQ(rig.render.counts->renders, 2);
  const auto events = rig.taken();
  EXPECT_EQ(thumb_time(events.back()), keyframe_time("h264_aac.mkv", 3));
  handle->close();
}

TEST(LazyThumbs, ANetworkFailureIsRetriedOnARequestTenSecondsLater) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (log) log->take();
  Rig rig;
  rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  rig.server.behave("/v.mkv", {.ignore_range = true});  // 200 to a range request
  const auto start = std::chrono::steady_clock::now();
  auto offset = std::make_shared<std::atomic<int>>(0);
  auto handle = rig.handle("/v.mkv", rig.render.hooks([start, offset] { return start + std::chrono::seconds(*offset); }));
  std::weak_ptr<LazyThumbs> watch = handle;

  handle->request(ThumbRequest{0, {}});
  // The opening thread holds a reference until it has handed its result back.
  for (int i = 0; i < 2000 && watch.use_count() > 1; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(watch.use_count(), 1);
  EXPECT_EQ(rig.server.requests().size(), 1u);

  *offset = 3;
  handle->request(ThumbRequest{0, {}});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rig.server.requests().size(), 1u);

  *offset = 11;
  handle->request(ThumbRequest{0, {}});
  EXPECT_TRUE(rig.server.wait_for_requests(2, 10s));
  for (int i = 0; i < 2000 && watch.use_count() > 1; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(rig.taken().empty());
  if (log) {
    const auto warnings = log->take(base::LogLevel::Warn, "thumbnails");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].starts_with("opening the file failed, trying again in 10 s: http: ")) << warnings[0];
  }
  handle->close();
}

TEST(LazyThumbs, OtherFailuresEndTheHandleWithOneEvent) {
  const std::string no_cues = ::testing::TempDir() + "palomerine-no-cues.mkv";
  const std::vector<std::string> argv = {"mkvmerge", "-q", "--no-cues", "-o", no_cues, rig::fixture_path("h264_aac.mkv")};
  const auto made = rig::run_command(argv, 60s);
  ASSERT_TRUE(made.exit_code == 0 || made.exit_code == 1) << rig::describe_command(argv, made);  // 1: warnings

  const struct {
    const char* name;
    std::string file;
    base::Failure refuse;
    const char* text;
  } kCases[] = {
      {"no cues", no_cues, {}, "no index"},
      {"fragmented", rig::fixture_path("h264_fragmented.mp4"), {}, "unsupported: fragmented MP4"},
      {"render refused", rig::fixture_path("tiny.mkv"), std::string("no renderer"), "no renderer"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.render.counts->refuse = c.refuse;
    rig.server.serve_file("/v", c.file);
    auto handle = rig.handle("/v", rig.render.hooks());
    handle->request(std::nullopt);
    ASSERT_TRUE(test::wait_for_events(*rig.events, 1));
    const std::size_t requests = rig.server.requests().size();
    handle->request(ThumbRequest{0, {}});
    std::this_thread::sleep_for(30ms);
    const auto events = rig.taken();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(failure_text(events[0]), c.text);
    EXPECT_EQ(rig.server.requests().size(), requests);
  }
  std::filesystem::remove(no_cues);
}

// A proxy variable written so that no request can use it fails the opening
// before any request is sent, and for good: waiting cannot mend it, so it is
// no network failure to try again after. Every later request with a position
// is answered at once with that failure, marked as told before; one without
// a position asks for nothing and hears nothing.
TEST(LazyThumbs, AProxyVariableThatIsNotUsedRefusesTheHandleAndAnswersEachRequest) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (log) log->take();
  rig::ScopedEnv no_proxy{"no_proxy", "example.test"};
  rig::ScopedEnv no_proxy_upper{"NO_PROXY", std::nullopt};
  for (const rig::UnusableProxy& proxy : rig::kUnusableProxies) {
    SCOPED_TRACE(proxy.value);
    rig::ScopedEnv http_proxy{"http_proxy", proxy.value};
    Rig rig;
    rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
    const auto start = std::chrono::steady_clock::now();
    auto offset = std::make_shared<std::atomic<int>>(0);
    auto handle =
        rig.handle("/v.mkv", rig.render.hooks([start, offset] { return start + std::chrono::seconds(*offset); }));
    std::weak_ptr<LazyThumbs> watch = handle;

    handle->request(ThumbRequest{0, {}});
    ASSERT_TRUE(test::wait_for_events(*rig.events, 1));
    for (int i = 0; i < 2000 && watch.use_count() > 1; ++i) std::this_thread::sleep_for(5ms);
    // Answered on the caller's thread, before request returns.
    handle->request(ThumbRequest{2000, {}});
    *offset = 11;
    handle->request(ThumbRequest{4000, 2000});
    handle->request(std::nullopt);

    const std::string text = "http: " + rig::proxy_refusal("http_proxy", proxy);
    const auto events = rig.taken();
    ASSERT_EQ(events.size(), 3u);
    for (std::size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE(i);
      const auto* failed = std::get_if<ThumbEvent::Failed>(&events[i].value);
      ASSERT_NE(failed, nullptr);
      EXPECT_EQ(failed->message, text);
      EXPECT_EQ(failed->repeated, i > 0);
    }
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_EQ(rig.render.counts->launches, 0);
    if (log) {
      EXPECT_TRUE(log->take(base::LogLevel::Warn, "thumbnails").empty());  // no "trying again in 10 s"
    }
    handle->close();
    handle->request(ThumbRequest{0, {}});
    EXPECT_EQ(rig.taken().size(), 3u);
  }
}

TEST(LazyThumbs, AHandleClosedWhileOpeningStaysSilent) {
  Rig rig;
  rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  rig.server.behave("/v.mkv", {.stall = 100ms});
  auto handle = rig.handle("/v.mkv", rig.render.hooks());
  handle->request(ThumbRequest{2000, {}});
  ASSERT_TRUE(rig.server.wait_for_requests(1, 10s));
  handle->close();
  std::weak_ptr<LazyThumbs> watch = handle;
  handle.reset();
  ASSERT_TRUE(wait_released(watch));
  EXPECT_TRUE(rig.taken().empty());
  EXPECT_EQ(rig.render.counts->renders, 0);
}

TEST(LazyThumbs, ARequestWithoutAPositionOpensAndPreviewsNothing) {
  Rig rig;
  rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  auto handle = rig.handle("/v.mkv", rig.render.hooks());
  std::weak_ptr<LazyThumbs> watch = handle;
  handle->request(std::nullopt);
  for (int i = 0; i < 2000 && watch.use_count() > 1; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(rig.render.counts->launches, 1);
  const std::size_t requests = rig.server.requests().size();
  handle->request(std::nullopt);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(rig.server.requests().size(), requests);
  EXPECT_TRUE(rig.taken().empty());
  handle->close();
}

}  // namespace
}  // namespace palomerine::thumbs
