// Seek previews end to end over the loopback server: the page's request, the
// thumbnail engine with FFmpeg, the registry and the event the page gets.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/src/downloads/downloads_shared.h"
#include "core/src/embedded/seek_preview.h"
#include "core/src/thumbnails/thumbnail_registry.h"
#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/player_start.h"
#include "tests/rig/scoped_env.h"
#include "tests/rig/socks_stand_in.h"
#include "tests/rig/unusable_proxies.h"

namespace palomerine::core::embedded {
namespace {

using namespace std::chrono_literals;

struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bridge::Outbound::PlayerThumbnail> sent;
};

// A preview slot whose events land in `events`, its threads at normal
// priority so that a busy machine still renders.
void record_events(SeekPreview& preview, const std::shared_ptr<Events>& events) {
  preview.low_priority = false;
  preview.sink = [events](bridge::Outbound event) {
    std::lock_guard lock(events->mutex);
    events->sent.push_back(std::get<bridge::Outbound::PlayerThumbnail>(event.value));
    events->changed.notify_all();
  };
}

// The preview's answer to one request: the position of the event it brings.
std::optional<std::uint64_t> answered_position(SeekPreview& preview, Events& events, const std::string& url,
                                               double position_ms) {
  std::unique_lock lock(events.mutex);
  const std::size_t before = events.sent.size();
  lock.unlock();
  downloads::DownloadsShared downloads;
  EXPECT_FALSE(player_thumbnail(preview, {url, {}, position_ms, std::nullopt}, downloads));
  lock.lock();
  if (!events.changed.wait_for(lock, 60s, [&] { return events.sent.size() > before; })) {
    ADD_FAILURE() << "no preview for " << position_ms;
    return std::nullopt;
  }
  return events.sent.back().position_ms;
}

// The picture an event's "src" names is a JPEG in the registry.
void expect_jpeg_at(const std::string& src) {
  const std::string prefix = "/thumbnail/";
  ASSERT_TRUE(src.starts_with(prefix) && src.ends_with(".jpg")) << src;
  const std::string key = src.substr(prefix.size(), src.size() - prefix.size() - 4);
  const auto jpeg = thumbnails::thumbnail_registry().copy_jpeg(key);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(jpeg->starts_with("\xFF\xD8\xFF")) << "not a JPEG";
}

// Closes the preview and waits until its engine has let the file go.
void close_and_wait(SeekPreview& preview) {
  std::weak_ptr<thumbs::LazyThumbs> handle = preview.slot->handle;
  close_seek_preview(preview);
  for (int i = 0; i < 12000 && !handle.expired(); ++i) std::this_thread::sleep_for(5ms);
}

TEST(SeekPreviewNet, APreviewRequestEndsAsAJpegInTheRegistryAndAnEvent) {
  rig::TestHttpServer server;
  server.serve_file("/v.mkv", rig::fixture_path("hevc.mkv"));
  auto events = std::make_shared<Events>();
  SeekPreview preview;
  record_events(preview, events);
  downloads::DownloadsShared downloads;
  const std::string url = server.url("/v.mkv");
  ASSERT_FALSE(player_thumbnail(preview, {url, {}, 2500.7, std::nullopt}, downloads));

  std::unique_lock lock(events->mutex);
  ASSERT_TRUE(events->changed.wait_for(lock, 60s, [&] { return !events->sent.empty(); }));
  const auto event = events->sent.front();
  lock.unlock();
  EXPECT_EQ(event.url, url);
  ASSERT_TRUE(event.position_ms);
  EXPECT_GE(*event.position_ms, 2000u);
  EXPECT_LE(*event.position_ms, 2500u);
  ASSERT_TRUE(event.src);
  expect_jpeg_at(*event.src);
  close_and_wait(preview);
}

// A video that a proxy variable written so that no request can use it keeps
// from being asked for: every preview of it ends at once, each position of
// each address answered to the page without a picture, the failure logged
// once per address naming the variable, and nothing is tried again. No text
// shows the user name or password (every piece of them starts with "Q").
TEST(SeekPreviewNet, AVideoBehindAProxyVariableThatIsNotUsedIsAnsweredWithoutAPicture) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (log) log->take();
  const rig::ProxyVariablesUnset unset;
  rig::TestHttpServer server;
  server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  server.serve_file("/w.mkv", rig::fixture_path("h264_aac.mkv"));
  const std::vector<std::string> urls = {server.url("/v.mkv"), server.url("/w.mkv")};
  for (const rig::UnusableProxy& proxy : rig::kUnusableProxies) {
    SCOPED_TRACE(proxy.value);
    rig::ScopedEnv http_proxy{"http_proxy", proxy.value};
    auto events = std::make_shared<Events>();
    SeekPreview preview;
    record_events(preview, events);
    std::vector<std::string> asked;
    for (const std::string& url : urls) {
      for (const double position_ms : {1500.0, 3000.0, 500.0}) {
        SCOPED_TRACE(url + " at " + std::to_string(position_ms));
        EXPECT_EQ(answered_position(preview, *events, url, position_ms), std::nullopt);
        asked.push_back(url);
      }
    }
    std::unique_lock lock(events->mutex);
    ASSERT_EQ(events->sent.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
      EXPECT_EQ(events->sent[i].url, asked[i]);
      EXPECT_FALSE(events->sent[i].src);
    }
    lock.unlock();

    close_and_wait(preview);
    if (log) {
      std::vector<std::string> lines;
      for (const rig::LogRecord& record : log->take()) {
        EXPECT_EQ(record.message.find('Q'), std::string::npos) << record.message;
        // The engine's own target would carry a "trying again" warning.
        if (record.target.find("thumbnails") != std::string::npos) lines.push_back(record.message);
      }
      const std::string line = "no thumbnails: http: " + rig::proxy_refusal("http_proxy", proxy);
      EXPECT_EQ(lines, std::vector<std::string>(urls.size(), line));
    }
  }
  EXPECT_TRUE(server.requests().empty());
}

// A video behind a SOCKS proxy, as a desktop names one ("socks" is SOCKS4),
// or behind one that takes host names: its preview comes with its picture,
// and the video was asked for through the proxy.
TEST(SeekPreviewNet, APreviewThroughASocksProxyComesWithItsPicture) {
  const rig::ProxyVariablesUnset unset;
  rig::TestHttpServer server;
  server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  const std::string url = server.url("/v.mkv");
  for (const char* scheme : {"socks", "socks4a"}) {
    SCOPED_TRACE(scheme);
    rig::SocksStandIn socks;
    ASSERT_NE(socks.port(), 0);
    rig::ScopedEnv http_proxy{"http_proxy", socks.address(scheme)};
    auto events = std::make_shared<Events>();
    SeekPreview preview;
    record_events(preview, events);
    EXPECT_TRUE(answered_position(preview, *events, url, 1500));
    std::unique_lock lock(events->mutex);
    ASSERT_EQ(events->sent.size(), 1u);
    ASSERT_TRUE(events->sent[0].src);
    const std::string src = *events->sent[0].src;
    lock.unlock();
    expect_jpeg_at(src);
    const std::vector<rig::SocksStandIn::Request> asked = socks.requests();
    ASSERT_FALSE(asked.empty());
    for (const rig::SocksStandIn::Request& request : asked) EXPECT_EQ(request.port, server.port());
    close_and_wait(preview);
  }
  EXPECT_FALSE(server.requests().empty());
}

// The page asks on the player's timeline, which starts at the file's first
// timestamp: in a file whose timestamps start at 5 s (keyframes at 5, 6, ...
// 9 s as stored), 1.5 s previews the keyframe stored at 6 s, shown at 1 s, and
// 4.5 s the last one.
TEST(SeekPreviewNet, AFileStartingLateIsPreviewedOnThePlayersTimeline) {
  rig::TestHttpServer server;
  const std::string path = rig::fixture_path("h264_subtitles_at_5s.mkv");
  ASSERT_EQ(rig::player_start_ms(path), 5000);
  server.serve_file("/late.mkv", path);
  auto events = std::make_shared<Events>();
  SeekPreview preview;
  record_events(preview, events);
  const std::string url = server.url("/late.mkv");
  EXPECT_EQ(answered_position(preview, *events, url, 1500), std::optional<std::uint64_t>(1000));
  EXPECT_EQ(answered_position(preview, *events, url, 4500), std::optional<std::uint64_t>(4000));
  EXPECT_EQ(answered_position(preview, *events, url, 300), std::optional<std::uint64_t>(0));
  close_seek_preview(preview);
}

}  // namespace
}  // namespace palomerine::core::embedded
