// renderer_media_test.cpp: whole thumbnails of real keyframes, compared with
// ffmpeg's own decode of the same keyframe scaled by area.
#include "thumbs/src/renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/rig/fixtures.h"
#include "tests/rig/process.h"
#include "thumbs/tests/foreground_config.h"
#include "thumbs/tests/jpeg_reader.h"

namespace palomerine::thumbs {
namespace {

using namespace std::chrono_literals;

// Renders fixture keyframes through make_thumb_renderer and render_keyframe and judges the JPEG or
// the error that comes back. For the comparison, the JPEG is decoded again and its luma is
// measured against luma computed from ffmpeg's RGB output, using psnr. The other tests cover input
// that fails to decode, a pixel format that is refused, and output sizes rejected before any
// keyframe is rendered.
Bytes bytes_of(const std::string& path) {
  const std::string file = rig::read_file(path);
  return Bytes(file.begin(), file.end());
}

// Peak signal-to-noise ratio in dB, from the mean squared difference: a mean of 1 gives about
// 48.1. The 1e-9 floor keeps identical pictures from dividing by zero. The loop runs over the
// length of a, so b must be at least as long.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return 10 * std::log10(255.0 * 255.0 / std::max(sum / a.size(), 1e-9));
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so can't be used in a
// function that returns one.
ThumbRenderer renderer_for(CodecKind codec, std::uint64_t width, std::uint64_t height) {
  container::MkvVideo video{.pixel_width = width, .pixel_height = height, .display_width = width,
                            .display_height = height};
  auto r = make_thumb_renderer(foreground_config(), video, codec, 480, 270);
  EXPECT_TRUE(r.has_value());
  return std::move(r).value();
}

TEST(RendererMedia, ThumbnailsMatchFfmpegsAreaScaledDecode) {
  const struct {
    const char* fixture;
    const char* demuxer;
    CodecKind codec;
    std::size_t skip;  // container bytes in front of the frame
  } kCases[] = {
      {"smooth_h264.h264", "h264", CodecKind::Avc, 0},     {"smooth_hevc.h265", "hevc", CodecKind::Hevc, 0},
      {"smooth_hevc10.h265", "hevc", CodecKind::Hevc, 0},  {"smooth_av1.obu", "obu", CodecKind::Av1, 0},
      {"smooth_vp9.ivf", "ivf", CodecKind::Vp9, 44},        {"smooth_mpeg2.m2v", "mpegvideo", CodecKind::Mpeg2, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = rig::fixture_path(c.fixture);
    const Bytes file = bytes_of(path);
    // Keeps begin() + skip below inside the file.
    ASSERT_GT(file.size(), c.skip);
    ThumbRenderer r = renderer_for(c.codec, 1920, 1080);
    auto jpeg = render_keyframe(r, Bytes(file.begin() + c.skip, file.end()));
    ASSERT_TRUE(jpeg.has_value()) << thumbs_error_fmt(jpeg.error());
    const testing::DecodedJpeg picture = testing::read_jpeg(jpeg.value());
    ASSERT_EQ(picture.width, 480u);
    ASSERT_EQ(picture.height, 270u);
    const std::vector<std::uint8_t> ours = picture.luma();
    // ffmpeg's picture as RGB, read as HD video like ours, then JFIF luma.
    const rig::CommandResult theirs = rig::run_command(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", c.demuxer, "-i", path, "-vf",
         "scale=480:270:flags=area:in_color_matrix=bt709:in_range=tv", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"},
        60s);
    ASSERT_TRUE(theirs.ok()) << rig::describe_command({"ffmpeg"}, theirs);
    // Three bytes per pixel, 480 x 270 x 3 = 388800, so this also proves that ffmpeg wrote exactly
    // one picture and keeps the loop below in bounds.
    ASSERT_EQ(theirs.out.size(), ours.size() * 3);
    std::vector<std::uint8_t> luma(ours.size());
    for (std::size_t i = 0; i < luma.size(); ++i) {
      // The output is held as char, which may be signed; read that way, samples above 127 would
      // turn negative.
      const auto* p = reinterpret_cast<const std::uint8_t*>(theirs.out.data()) + i * 3;
      luma[i] = std::uint8_t(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
    }
    // 35 dB allows a mean squared error of about 20.6, or roughly 4.5 levels per pixel, which
    // leaves room for JPEG loss and differing rounding.
    EXPECT_GE(psnr(ours, luma), 35.0);
  }
}

TEST(RendererMedia, AFailedKeyframeLeavesTheRendererUsable) {
  ThumbRenderer r = renderer_for(CodecKind::Avc, 640, 360);
  const auto bad = render_keyframe(r, Bytes(2000, 0x5a));
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(thumbs_error_fmt(bad.error()).starts_with("decode: "));
  // The same renderer must still work after the failure above.
  EXPECT_TRUE(render_keyframe(r, bytes_of(rig::fixture_path("key_h264.h264"))).has_value());

  ThumbRenderer hevc = renderer_for(CodecKind::Hevc, 640, 360);
  const auto gray = render_keyframe(hevc, bytes_of(rig::fixture_path("key_gray.h265")));
  ASSERT_FALSE(gray.has_value());
  EXPECT_EQ(thumbs_error_fmt(gray.error()), "decode: unsupported pixel format gray");
}

TEST(RendererMedia, SizesOutOfRangeAreRefused) {
  const container::MkvVideo video{.pixel_width = 640, .pixel_height = 360};
  // Each pair has one bad side. The first spells out its type so that the bare braces after it can
  // convert to it.
  for (const auto& [w, h] : {std::pair<std::uint64_t, std::uint64_t>{480, 0}, {0, 270}, {480, 5000}}) {
    auto r = make_thumb_renderer(ThumbsConfig{}, video, CodecKind::Avc, w, h);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(thumbs_error_fmt(r.error()).ends_with("out of range")) << thumbs_error_fmt(r.error());
  }
}

}  // namespace
}  // namespace palomerine::thumbs
