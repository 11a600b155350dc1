// Seek previews end to end over the loopback server: the page's request, the
// thumbnail engine with FFmpeg, the registry and the event the page gets.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/src/downloads/downloads_shared.h"
#include "core/src/player/seek_preview.h"
#include "core/src/thumbnails/thumbnail_registry.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"

namespace palomerine::core::player {
namespace {

using namespace std::chrono_literals;

struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bridge::Outbound::PlayerThumbnail> sent;
};

TEST(SeekPreviewNet, APreviewRequestEndsAsAJpegInTheRegistryAndAnEvent) {
  rig::TestHttpServer server;
  server.serve_file("/v.mkv", rig::fixture_path("hevc.mkv"));
  auto events = std::make_shared<Events>();
  SeekPreview preview;
  preview.low_priority = false;
  preview.sink = [events](bridge::Outbound event) {
    std::lock_guard lock(events->mutex);
    events->sent.push_back(std::get<bridge::Outbound::PlayerThumbnail>(event.value));
    events->changed.notify_all();
  };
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
  const std::string prefix = "/thumbnail/";
  ASSERT_TRUE(event.src->starts_with(prefix) && event.src->ends_with(".jpg")) << *event.src;
  const std::string key = event.src->substr(prefix.size(), event.src->size() - prefix.size() - 4);
  const auto jpeg = thumbnails::thumbnail_registry().copy_jpeg(key);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(jpeg->starts_with("\xFF\xD8\xFF")) << "not a JPEG";

  std::weak_ptr<thumbs::LazyThumbs> handle = preview.slot->handle;
  close_seek_preview(preview);
  for (int i = 0; i < 12000 && !handle.expired(); ++i) std::this_thread::sleep_for(5ms);
}

}  // namespace
}  // namespace palomerine::core::player
