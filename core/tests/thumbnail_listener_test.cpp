// The player's thumbnail listener: pictures stored under their handle's key
// and announced with it, failures announced without a picture.
#include "core/src/thumbnails/thumbnail_listener.h"

#include <gtest/gtest.h>

#include "core/src/thumbnails/thumbnail_registry.h"
#include "tests/rig/captured_log.h"

namespace palomerine::core::thumbnails {
namespace {

// The sink keeps a pointer to this object, so a Sent must stay in place and outlive the listeners
// that hold its sink. An event of another kind makes std::get throw, which fails the test.
struct Sent {
  std::vector<bridge::Outbound::PlayerThumbnail> events;
  bridge::EventSink sink() {
    return [this](bridge::Outbound event) {
      events.push_back(std::get<bridge::Outbound::PlayerThumbnail>(event.value));
    };
  }
};

// The last byte tells pictures apart when their time and size are the same.
thumbs::ThumbEvent picture(std::uint64_t time_ms, std::uint8_t byte) {
  return thumbs::ThumbEvent{thumbs::ThumbEvent::Thumb{
      std::make_shared<const thumbs::Thumb>(thumbs::Thumb{{0xFF, 0xD8, byte}, time_ms, 480, 270})}};
}

TEST(ThumbnailListener, StoresUnderSerialAndKeyframeTimeAndAnnouncesTheKeyframesTime) {
  Sent sent;
  // Both listeners share one address and one keyframe time, so only the serial separates their
  // keys in the registry of the process. Without it the second picture would replace the first,
  // and both links would show it.
  ThumbnailListener first("https://h/v.mkv", sent.sink(), 900001);
  ThumbnailListener second("https://h/v.mkv", sent.sink(), 900002);
  first.on_thumb_event(picture(250, 1));
  second.on_thumb_event(picture(250, 2));

  ASSERT_EQ(sent.events.size(), 2u);
  EXPECT_EQ(sent.events[0].url, "https://h/v.mkv");
  EXPECT_EQ(sent.events[0].position_ms, std::optional<std::uint64_t>(250));
  EXPECT_EQ(sent.events[0].src, std::optional<std::string>("/thumbnail/900001-250.jpg"));
  EXPECT_EQ(sent.events[1].src, std::optional<std::string>("/thumbnail/900002-250.jpg"));
  EXPECT_EQ(thumbnail_registry().copy_jpeg("900001-250"), std::optional<std::string>("\xFF\xD8\x01"));
  EXPECT_EQ(thumbnail_registry().copy_jpeg("900002-250"), std::optional<std::string>("\xFF\xD8\x02"));
}

// A failure is announced without a picture each time it comes, and logged
// the first time: a repeated one answers a later request of the same video.
TEST(ThumbnailListener, AFailureIsLoggedAndAnnouncedWithoutAPicture) {
  // The log may be unavailable, in which case only the events are checked. Taking its lines here
  // keeps those of earlier tests out of the comparison below.
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (log) log->take();
  Sent sent;
  ThumbnailListener listener("https://h/v.mkv", sent.sink(), 900003);
  listener.on_thumb_event(thumbs::ThumbEvent{thumbs::ThumbEvent::Failed{"no index"}});
  listener.on_thumb_event(thumbs::ThumbEvent{thumbs::ThumbEvent::Failed{"no index", true}});
  ASSERT_EQ(sent.events.size(), 2u);
  for (const auto& event : sent.events) {
    EXPECT_EQ(event.url, "https://h/v.mkv");
    EXPECT_FALSE(event.position_ms);
    EXPECT_FALSE(event.src);
  }
  if (log) {
    // Two failures were sent, yet the whole list must equal one line, so logging the repeated one
    // would fail here.
    EXPECT_EQ(log->take(base::LogLevel::Info, "palomerine_desktop_core::thumbnails"),
              std::vector<std::string>{"no thumbnails: no index"});
  }
}

TEST(ThumbnailListener, SerialsCountUp) {
  // The first serial is drawn and not assumed, since other code in the process may have drawn some
  // already. The sum holds only while no other thread draws one in between.
  const std::uint64_t a = next_thumbnail_serial();
  EXPECT_EQ(next_thumbnail_serial(), a + 1);
}

}  // namespace
}  // namespace palomerine::core::thumbnails
