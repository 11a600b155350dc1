// The MP4 reader on videos made by ffmpeg at test time, checked against what
// ffprobe reads from the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "container/src/mp4.h"
#include "container/tests/mp4_builder.h"
#include "container/tests/mp4_probe.h"
#include "container/tests/temp_file.h"
#include "tests/rig/fixtures.h"

namespace palomerine::container {
namespace {

using namespace mp4_test;

TEST(Mp4Media, KeyframeIndexEqualsTheKeyPackets) {
  const struct {
    const char* fixture;
    const char* codec_id;
    bool has_configuration;  // avcC, hvcC, av1C; VP9 keeps its own elsewhere
  } kCases[] = {
      {"h264_aac_faststart.mp4", "V_MPEG4/ISO/AVC", true},
      {"h264_aac.mp4", "V_MPEG4/ISO/AVC", true},
      {"hevc_hvc1_pq.mp4", "V_MPEGH/ISO/HEVC", true},
      {"vp9.mp4", "V_VP9", false},
      {"av1.mp4", "V_AV1", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = rig::fixture_path(c.fixture);
    ASSERT_FALSE(path.empty());
    auto read = open_mp4(path);
    ASSERT_TRUE(read.has_value()) << container_error_fmt(read.error());
    const Mp4VideoTrack& mp4 = read.value();
    const Probed probed = ffprobe_video(path);

    EXPECT_GE(probed.key_packets.size(), 2u);
    EXPECT_EQ(keys_of(mp4), probed.key_packets);
    EXPECT_EQ(mp4.track.codec_id, c.codec_id);
    if (c.has_configuration) {
      EXPECT_FALSE(mp4.track.codec_private.empty());
      EXPECT_EQ(mp4.track.codec_private, probed.extradata);
    } else {
      EXPECT_TRUE(mp4.track.codec_private.empty());
    }
    ASSERT_TRUE(mp4.track.video.has_value());
    EXPECT_EQ(mp4.track.video->pixel_width, probed.width);
    EXPECT_EQ(mp4.track.video->pixel_height, probed.height);
    EXPECT_EQ(mp4.duration_ms, probed.duration_ts * 1000 / probed.timescale);
    EXPECT_EQ(mp4.track.number, 1u);
  }
}

TEST(Mp4Media, ColourAndPixelAspect) {
  // BT.2020 primaries and matrix (9), PQ transfer (16), full range; 4:3 pixels.
  auto tagged = open_mp4(rig::fixture_path("hevc_hvc1_pq.mp4"));
  ASSERT_TRUE(tagged.has_value()) << container_error_fmt(tagged.error());
  EXPECT_EQ(tagged.value().track.video,
            (MkvVideo{.pixel_width = 320, .pixel_height = 240, .display_width = 426, .display_height = 240,
                      .matrix_coefficients = 9, .range = 2, .transfer_characteristics = 16, .primaries = 9}));
  // Square pixels. (Whether an untagged file gets a colr box depends on the
  // muxer's version; the defaults without one are checked on built files.)
  auto square = open_mp4(rig::fixture_path("h264_aac.mp4"));
  ASSERT_TRUE(square.has_value()) << container_error_fmt(square.error());
  ASSERT_TRUE(square.value().track.video.has_value());
  EXPECT_EQ(square.value().track.video->display_width, 640u);
  EXPECT_EQ(square.value().track.video->display_height, 360u);
}

TEST(Mp4Media, FilesThisReaderRefuses) {
  const struct {
    const char* fixture;
    const char* error;
  } kCases[] = {
      {"mpeg4_part2.mp4", "unsupported: video codec mp4v"},
      {"h264_fragmented.mp4", "unsupported: fragmented MP4"},
      {"aac.m4a", "unsupported: no video track"},
      {"h264_aac.mkv", "unsupported: not MP4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    auto read = open_mp4(rig::fixture_path(c.fixture));
    EXPECT_EQ(read.has_value() ? "no error" : container_error_fmt(read.error()), c.error);
  }
}

// Where the moov of a whole file lies, and where its first and its last
// track end: offsets into the file.
struct MoovPlaces {
  std::size_t begin = 0;
  std::size_t first_track_end = 0;
  std::size_t last_track_end = 0;
  std::size_t end = 0;
};

MoovPlaces moov_places(const Bytes& file) {
  const auto offset = [&](const std::uint8_t* at) { return static_cast<std::size_t>(at - file.data()); };
  Mp4Children top(file);
  while (auto box = top.next()) {
    if (box->type != "moov") continue;
    MoovPlaces places{offset(box->body.data()) - 8, 0, 0, offset(box->body.data() + box->body.size())};
    Mp4Children children(box->body);
    while (auto child = children.next()) {
      if (child->type != "trak") continue;
      places.last_track_end = offset(child->body.data() + child->body.size());
      if (places.first_track_end == 0) places.first_track_end = places.last_track_end;
    }
    return places;
  }
  ADD_FAILURE() << "no moov";
  return {};
}

// A file cut anywhere reads as an error or as the whole file's index: every
// byte up to the end of the moov, then every 4 KiB to the end of the file. A
// moov cut inside its video track is an error; one that lost only the boxes
// after its last track still gives the whole index.
TEST(Mp4Media, TruncatedFiles) {
  TempFolder folder;
  for (const char* fixture : {"h264_aac_faststart.mp4", "h264_aac.mp4"}) {
    SCOPED_TRACE(fixture);
    const std::string path = rig::fixture_path(fixture);
    const std::string text = rig::read_file(path);
    const Bytes file(text.begin(), text.end());
    auto whole = open_mp4(path);
    ASSERT_TRUE(whole.has_value()) << container_error_fmt(whole.error());
    const MoovPlaces moov = moov_places(file);
    const std::size_t moov_begin = moov.begin;
    const std::size_t moov_end = moov.end;
    ASSERT_GT(moov.first_track_end, moov_begin);
    ASSERT_LT(moov.last_track_end, moov_end) << "the moov ends with a box after its tracks";

    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut < 64; ++cut) cuts.push_back(cut);
    for (std::size_t cut = 64; cut < file.size(); cut += 4096) cuts.push_back(cut);
    for (std::size_t cut = moov_begin; cut <= moov_end; ++cut) cuts.push_back(cut);
    // Longest first: the file is written once and then only shortened.
    std::sort(cuts.rbegin(), cuts.rend());
    const std::string cut_path = folder.path() + "/cut.mp4";
    write_bytes(cut_path, file);
    int indexed = 0;
    for (std::size_t cut : cuts) {
      std::filesystem::resize_file(cut_path, cut);
      auto read = open_mp4(cut_path);
      if (cut < moov.first_track_end) {
        ASSERT_FALSE(read.has_value()) << "cut at " << cut;
        continue;
      }
      if (cut < moov.last_track_end && !read.has_value()) continue;
      ASSERT_TRUE(read.has_value()) << "cut at " << cut << ": " << container_error_fmt(read.error());
      EXPECT_EQ(read.value().keyframes, whole.value().keyframes) << "cut at " << cut;
      ++indexed;
    }
    EXPECT_GT(indexed, 0);
  }
}

}  // namespace
}  // namespace palomerine::container
