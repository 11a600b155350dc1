// The seek-preview handler: which addresses it takes, the settings of its
// handles, when it replaces its handle, and the page's numbers.
#include "core/src/embedded/seek_preview.h"

#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "core/src/downloads/downloads_shared.h"
#include "thumbs/src/lazy.h"

namespace palomerine::core::embedded {
namespace {

// Builds a request as the page would send it. Leaving out the position makes it ask only for the
// video to be opened, and the two headers are there just to be carried along.
bridge::Inbound::PlayerThumbnail request_for(std::string url, std::optional<double> position = std::nullopt) {
  return bridge::Inbound::PlayerThumbnail{std::move(url), {{"b", "2"}, {"a", "1"}}, position, std::nullopt};
}

// Fractions are cut off, not rounded, so 1234.99 gives 1234. Negative numbers and NaN give 0, and
// values too large for 64 bits stop at the maximum. The last case is 2^53 + 1, which a double
// cannot hold: the literal is already 2^53 when the call gets it.
TEST(SeekPreview, PageNumbersBecomeWholeMilliseconds) {
  const struct {
    double ms;
    std::uint64_t expected;
  } kCases[] = {
      {0.0, 0},       {1234.99, 1234}, {-5.0, 0},
      {std::nan(""), 0}, {1e30, std::numeric_limits<std::uint64_t>::max()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::uint64_t>::max()},
      {9007199254740993.0, 9007199254740992},
  };
  for (const auto& c : kCases) EXPECT_EQ(saturating_ms(c.ms), c.expected) << c.ms;
}

// The expected list is in name order, Cookie before Referer, although the headers are passed the
// other way round.
TEST(SeekPreview, HandlesGetThePlayersSettingsWithThePagesHeadersByName) {
  const thumbs::ThumbsConfig config = seek_preview_config({{"Referer", "x"}, {"Cookie", "y"}});
  const std::vector<std::pair<std::string, std::string>> headers = {{"Cookie", "y"}, {"Referer", "x"}};
  EXPECT_EQ(config.source.headers, headers);
  EXPECT_FALSE(config.source.byte_budget);
  EXPECT_FALSE(config.source.request_budget);
  EXPECT_FALSE(config.source.ca_bundle);
  EXPECT_FALSE(config.source.deadline);
  EXPECT_EQ(config.source.timeout, std::chrono::seconds(10));
  EXPECT_EQ(config.source.connect_timeout, std::chrono::seconds(5));
  EXPECT_EQ(config.idle_timeout, std::chrono::seconds(10));
  EXPECT_EQ(config.width, 480u);
  EXPECT_EQ(config.strips, 2u);
  EXPECT_EQ(config.samples, 2u);
  EXPECT_EQ(config.cache_capacity, 256u);
  EXPECT_EQ(config.fetch_threads, 3u);
  EXPECT_EQ(config.jpeg_quality, 75);
}

TEST(SeekPreview, OneHandlePerUrlAndOnlyPlayableAddresses) {
  downloads::DownloadsShared downloads;
  SeekPreview preview;
  // Only opening is asked for: an unreachable address costs nothing here.
  ASSERT_FALSE(player_thumbnail(preview, request_for("http://127.0.0.1:9/a.mkv"), downloads));
  ASSERT_TRUE(preview.slot);
  // Held weakly so that the test does not keep the handle alive itself; the expiry checks at the
  // end depend on that.
  const std::weak_ptr<thumbs::LazyThumbs> first = preview.slot->handle;

  EXPECT_FALSE(player_thumbnail(preview, request_for("http://127.0.0.1:9/a.mkv"), downloads));
  EXPECT_EQ(preview.slot->handle, first.lock());

  // A refusal comes back as text for the caller and must leave the handle that is already open in
  // place.
  for (const char* refused : {"file:///etc/passwd", "/home/user/video.mkv", "ftp://host/v.mkv", "not a url"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(player_thumbnail(preview, request_for(refused, 10.0), downloads),
              std::optional<std::string>("only http(s) urls and downloads play"));
    EXPECT_EQ(preview.slot->handle, first.lock());
  }

  // The scheme is accepted in any letter case. The slot keeps the address as the page wrote it,
  // while the handle reports it with a lower-case scheme.
  EXPECT_FALSE(player_thumbnail(preview, request_for("HTTPS://127.0.0.1:9/b.mkv"), downloads));
  EXPECT_NE(preview.slot->handle, first.lock());
  EXPECT_EQ(preview.slot->url, "HTTPS://127.0.0.1:9/b.mkv");
  EXPECT_EQ(preview.slot->handle->url(), "https://127.0.0.1:9/b.mkv");

  // Taken before closing, since closing empties the slot.
  const std::weak_ptr<thumbs::LazyThumbs> second = preview.slot->handle;
  close_seek_preview(preview);
  EXPECT_FALSE(preview.slot);
  // Both opening threads end by themselves and let their handles go.
  for (int i = 0; i < 2000 && !(first.expired() && second.expired()); ++i) {
    // 2000 rounds of 5 ms allow the threads at least 10 s before the checks below fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(second.expired());
}

}  // namespace
}  // namespace palomerine::core::embedded
