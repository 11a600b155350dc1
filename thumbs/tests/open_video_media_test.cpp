// Opening the test videos: the keyframe index against ffprobe's key packets
// on the player's timeline, the codec set-up, and fetched packets against
// ffmpeg's own stream copy.
#include "thumbs/src/open_video.h"

#include <gtest/gtest.h>

#include "thumbs/src/fetch_worker.h"
#include "thumbs/src/nal_units.h"
#include "tests/rig/player_start.h"
#include "thumbs/tests/reference_packets.h"

namespace palomerine::thumbs {
namespace {

struct Fixture {
  const char* name;
  CodecKind codec;
  const char* bsf;  // ffmpeg's Annex B filter, "" for codecs passed as they are
};
constexpr Fixture kFixtures[] = {
    {"h264_aac.mkv", CodecKind::Avc, "h264_mp4toannexb"},
    {"mkvmerge.mkv", CodecKind::Avc, "h264_mp4toannexb"},
    {"h264_subtitles_at_5s.mkv", CodecKind::Avc, "h264_mp4toannexb"},
    {"hevc.mkv", CodecKind::Hevc, "hevc_mp4toannexb"},
    {"hevc_main10_hdr10.mkv", CodecKind::Hevc, "hevc_mp4toannexb"},
    {"av1.mkv", CodecKind::Av1, ""},
    {"vp9_opus.mkv", CodecKind::Vp9, ""},
    {"mpeg2.mkv", CodecKind::Mpeg2, ""},
    {"h264_aac_faststart.mp4", CodecKind::Avc, "h264_mp4toannexb"},
    {"h264_aac.mp4", CodecKind::Avc, "h264_mp4toannexb"},
    {"hevc_hvc1_pq.mp4", CodecKind::Hevc, "hevc_mp4toannexb"},
    {"vp9.mp4", CodecKind::Vp9, ""},
    {"av1.mp4", CodecKind::Av1, ""},
};

VideoOpening open_or_fail(const std::string& path) {
  auto opening = open_video(path, ThumbsConfig{});
  EXPECT_TRUE(opening.has_value()) << thumbs_error_fmt(opening.error());
  return std::move(opening).value();
}

bool is_parameter_set(CodecKind codec, const test::Bytes& unit) {
  if (unit.empty()) return false;
  if (codec == CodecKind::Avc) return (unit[0] & 0x1F) == 7 || (unit[0] & 0x1F) == 8;
  const int type = unit[0] >> 1 & 0x3F;
  return type >= 32 && type <= 34;
}

TEST(OpenVideo, TheIndexHoldsFfprobesKeyPackets) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::string path = rig::fixture_path(f.name);
    ASSERT_FALSE(path.empty());
    VideoOpening opening = open_or_fail(path);
    EXPECT_EQ(opening.codec.kind, f.codec);
    EXPECT_EQ(opening.out_width, 480u);
    const auto expected = test::ffprobe_key_packets(path);
    const auto& index = opening.video.keyframes;
    ASSERT_EQ(index.size(), expected.size());
    // The page asks on the player's timeline, which starts at a Matroska
    // file's first timestamp (5 s in one of them, 21 ms where the audio
    // starts before the video).
    const long long start_ms = opening.video.is_mp4 ? 0 : rig::player_start_ms(path);
    for (std::size_t i = 0; i < index.size(); ++i) {
      SCOPED_TRACE(i);
      if (opening.video.is_mp4) {
        // MP4 samples are exact; their times ignore edit lists.
        EXPECT_EQ(static_cast<std::int64_t>(index[i].offset), expected[i].pos);
        EXPECT_EQ(index[i].size, expected[i].size);
      } else {
        EXPECT_EQ(static_cast<long long>(index[i].time_ms), static_cast<long long>(expected[i].time_ms) - start_ms);
        EXPECT_LE(static_cast<std::int64_t>(index[i].offset), expected[i].pos);
      }
    }
  }
}

TEST(OpenVideo, FetchedPacketsMatchFfmpegsStreamCopy) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::string path = rig::fixture_path(f.name);
    ASSERT_FALSE(path.empty());
    VideoOpening opening = open_or_fail(path);
    const auto reference = test::ffmpeg_key_packet_bytes(path, f.bsf);
    ASSERT_EQ(reference.size(), opening.video.keyframes.size());

    FetchWorker worker{std::move(opening.source), opening.codec,
                       std::make_shared<const OpenedVideo>(std::move(opening.video)), std::make_shared<Session>(),
                       opening.size_estimate, {}};
    for (std::size_t i = 0; i < reference.size(); ++i) {
      SCOPED_TRACE(i);
      auto packet = fetch_keyframe(worker, i);
      ASSERT_TRUE(packet.has_value()) << thumbs_error_fmt(packet.error());
      const test::Bytes& ours = packet.value();
      const test::Bytes& prefix = worker.codec.prefix;
      ASSERT_GE(ours.size(), prefix.size());
      EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), ours.begin()));
      if (worker.codec.nal_length_size == 0) {
        EXPECT_EQ(test::Bytes(ours.begin() + prefix.size(), ours.end()), reference[i]);
        continue;
      }
      // ffmpeg puts the parameter sets where it meets the first picture and
      // uses short start codes inside; some streams repeat them in band.
      // Compare the units themselves, parameter sets apart.
      const auto split = [&](const test::Bytes& stream, std::vector<test::Bytes>& sets,
                             std::vector<test::Bytes>& units) {
        for (auto view : split_nal_units(stream)) {
          test::Bytes unit(view.begin(), view.end());
          if (!is_parameter_set(f.codec, unit)) {
            units.push_back(std::move(unit));
          } else if (std::find(sets.begin(), sets.end(), unit) == sets.end()) {
            sets.push_back(std::move(unit));
          }
        }
      };
      std::vector<test::Bytes> our_sets, our_units, their_sets, their_units;
      split(ours, our_sets, our_units);
      split(reference[i], their_sets, their_units);
      EXPECT_EQ(our_units, their_units);
      EXPECT_EQ(our_sets, their_sets);
    }
  }
}

TEST(OpenVideo, RefusesWhatNoThumbnailCanComeFrom) {
  const struct {
    const char* fixture;
    const char* error;
  } kCases[] = {
      {"h264_fragmented.mp4", "unsupported: fragmented MP4"},
      {"mpeg4_part2.mp4", "unsupported: video codec mp4v"},
      {"aac.m4a", "unsupported: no video track"},
      {"subtitles.srt", "unsupported: not MP4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = rig::fixture_path(c.fixture);
    ASSERT_FALSE(path.empty());
    auto opening = open_video(path, ThumbsConfig{});
    ASSERT_FALSE(opening.has_value());
    EXPECT_EQ(thumbs_error_fmt(opening.error()), c.error);
  }
}

}  // namespace
}  // namespace palomerine::thumbs
