// The numbers opening a video settles: the thumbnail height and the first
// keyframe size estimate.
#include "thumbs/src/open_video.h"

#include <gtest/gtest.h>

namespace palomerine::thumbs {
namespace {

TEST(OpenVideo, ThumbnailHeightFollowsTheDisplayAspectRoundedUpToEven) {
  const struct {
    std::uint64_t display_width, display_height;
    std::optional<std::uint64_t> height;
  } kCases[] = {
      {1920, 1080, 270}, {1998, 1080, 260},   {640, 360, 270},  {1000, 561, 270},  // 269.28 → 269 → 270
      {1080, 1920, 854}, {100, 400, 1920},    {100, 401, {}},   // taller than four widths
      {0, 1080, {}},     {1920, 0, {}},       {UINT64_MAX, 1, {}},  // rounds to 0
      {1, UINT64_MAX, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.display_width) + "x" + std::to_string(c.display_height));
    container::MkvVideo video;
    video.display_width = c.display_width;
    video.display_height = c.display_height;
    EXPECT_EQ(thumbnail_height(480, video), c.height);
  }
}

TEST(OpenVideo, FirstSizeEstimateIsATwelfthOfASecondWithinBounds) {
  const struct {
    std::optional<std::uint64_t> size;
    std::uint64_t duration_ms;
    std::uint64_t estimate;
  } kCases[] = {
      {{}, 7'200'000, 98'304},
      {4'000'000'000, 7'200'000, 98'304},        // 46296 raised
      {60'000'000'000, 1'800'000, 2'097'152},    // lowered
      {12'000'000, 0, 1'000'000},                // no duration: one second
      {36'000'000, 3'000, 1'000'000},
  };
  for (const auto& c : kCases) EXPECT_EQ(first_size_estimate(c.size, c.duration_ms), c.estimate);
}

}  // namespace
}  // namespace palomerine::thumbs
