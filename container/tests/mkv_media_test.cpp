// The Matroska reader on files made by ffmpeg and mkvmerge at test time,
// checked against what ffprobe and mkvmerge read from the same files; and on
// damaged copies of a small one.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "container/src/mkv_cues.h"
#include "container/src/mkv_layout.h"
#include "container/tests/ebml_builder.h"
#include "container/tests/mkv_files.h"
#include "tests/rig/fixtures.h"

namespace palomerine::container {
namespace {

using nlohmann::json;

struct Fixture {
  const char* name;
  // mkvmerge writes LanguageBCP47, which wins over the ISO 639-2 code that
  // ffprobe shows; ffmpeg writes only the latter.
  bool bcp47;
  // Whether the file is known to carry a full Colour element. Elsewhere
  // ffprobe may take colour values from the bitstream, where the reader
  // rightly finds nothing; there only the values the file gives must agree
  // (ffmpeg 7 writes a Colour with only the range, ffmpeg 5 none).
  bool colour;
};
constexpr Fixture kFixtures[] = {
    {"h264_aac.mkv", false, false}, {"hevc.mkv", false, false},           {"hevc_main10_hdr10.mkv", false, true},
    {"vp9_opus.mkv", false, false}, {"av1.mkv", false, false},            {"h264_languages.mkv", false, false},
    {"mkvmerge.mkv", true, false},
};

// ffprobe's codec names and the Matroska codec IDs of the fixtures.
const std::map<std::string, std::string> kCodecIds = {
    {"h264", "V_MPEG4/ISO/AVC"}, {"hevc", "V_MPEGH/ISO/HEVC"}, {"vp9", "V_VP9"}, {"av1", "V_AV1"},
    {"aac", "A_AAC"},            {"opus", "A_OPUS"},           {"subrip", "S_TEXT/UTF8"},
};

const char* kind_name(MkvTrackKind kind) {
  switch (kind) {
    case MkvTrackKind::Video: return "video";
    case MkvTrackKind::Audio: return "audio";
    case MkvTrackKind::Subtitle: return "subtitle";
    case MkvTrackKind::Other: return "other";
  }
  return "?";
}

// ffprobe's names of H.273 code points; what it leaves out is unspecified (2).
std::uint64_t colour_code(const json& stream, const char* key) {
  static const std::map<std::string, std::uint64_t> kCodes = {
      {"bt709", 1}, {"smpte170m", 6}, {"bt470bg", 5}, {"bt2020", 9}, {"bt2020nc", 9}, {"smpte2084", 16},
      {"arib-std-b67", 18}};
  if (!stream.contains(key)) return 2;
  const auto found = kCodes.find(stream[key].get<std::string>());
  return found == kCodes.end() ? 2 : found->second;
}
std::uint64_t range_code(const json& stream) {
  const std::string range = stream.value("color_range", "");
  return range == "tv" ? 1 : range == "pc" ? 2 : 0;
}

struct Opened {
  Source source;
  MkvLayout layout;
};
std::optional<Opened> open_fixture(const std::string& path) {
  auto source = open_source(path, {});
  if (!source.has_value()) return std::nullopt;
  auto layout = open_mkv(source.value());
  if (!layout.has_value()) {
    ADD_FAILURE() << path << ": " << container_error_fmt(layout.error());
    return std::nullopt;
  }
  return Opened{std::move(source).value(), std::move(layout).value()};
}

TEST(MkvMedia, TracksAndDurationAgreeWithFfprobeAndMkvmerge) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const std::string path = rig::fixture_path(fixture.name);
    ASSERT_FALSE(path.empty());
    auto opened = open_fixture(path);
    ASSERT_TRUE(opened.has_value());
    const MkvLayout& layout = opened->layout;
    const json probe = test::ffprobe_streams(path);
    const json identify = test::mkvmerge_identify(path);
    ASSERT_TRUE(probe.is_object() && identify.is_object());
    const json& streams = probe["streams"];
    const json& tracks = identify["tracks"];
    ASSERT_EQ(layout.tracks.size(), streams.size());
    ASSERT_EQ(layout.tracks.size(), tracks.size());

    for (std::size_t i = 0; i < layout.tracks.size(); ++i) {
      SCOPED_TRACE("track " + std::to_string(i));
      const MkvTrack& track = layout.tracks[i];
      const json& stream = streams[i];
      const json& props = tracks[i]["properties"];
      const json tags = stream.value("tags", json::object());
      EXPECT_EQ(kind_name(track.kind), stream["codec_type"].get<std::string>());
      EXPECT_EQ(track.number, props["number"].get<std::uint64_t>());
      EXPECT_EQ(track.codec_id, props["codec_id"].get<std::string>());
      EXPECT_EQ(track.codec_id, kCodecIds.at(stream["codec_name"].get<std::string>()));
      // mkvmerge shows the BCP 47 form of either element. ffprobe hides "und",
      // which ffmpeg writes for a track without a language.
      if (fixture.bcp47) {
        EXPECT_EQ(track.language.value_or("(none)"), props["language_ietf"].get<std::string>());
      } else if (tags.contains("language")) {
        EXPECT_EQ(track.language.value_or("(none)"), tags["language"].get<std::string>());
      } else {
        EXPECT_EQ(track.language.value_or("und"), "und");
      }
      EXPECT_EQ(track.name.value_or("(none)"), tags.value("title", std::string("(none)")));
      EXPECT_EQ(track.flag_default, stream["disposition"]["default"].get<int>() == 1);
      EXPECT_EQ(track.flag_forced, stream["disposition"]["forced"].get<int>() == 1);
      ASSERT_EQ(track.video.has_value(), track.kind == MkvTrackKind::Video);
      if (!track.video) continue;
      EXPECT_EQ(track.video->pixel_width, stream["width"].get<std::uint64_t>());
      EXPECT_EQ(track.video->pixel_height, stream["height"].get<std::uint64_t>());
      EXPECT_EQ(std::to_string(track.video->display_width) + "x" + std::to_string(track.video->display_height),
                props.value("display_dimensions", std::string("?")));
      const auto agrees = [&](std::uint64_t ours, std::uint64_t unspecified, std::uint64_t theirs) {
        return ours == theirs || (!fixture.colour && ours == unspecified);
      };
      EXPECT_PRED3(agrees, track.video->primaries, 2, colour_code(stream, "color_primaries"));
      EXPECT_PRED3(agrees, track.video->transfer_characteristics, 2, colour_code(stream, "color_transfer"));
      EXPECT_PRED3(agrees, track.video->matrix_coefficients, 2, colour_code(stream, "color_space"));
      EXPECT_PRED3(agrees, track.video->range, 0, range_code(stream));
    }
    // ffprobe prints the Duration in seconds with six decimals.
    const std::string duration = probe["format"]["duration"].get<std::string>();
    double seconds = -1;
    std::from_chars(duration.data(), duration.data() + duration.size(), seconds);
    EXPECT_LE(std::abs(seconds * 1000.0 - static_cast<double>(layout.duration_ms)), 1.0);
  }
}

// Per stream: packet time (ms) to size, and the times of keyframe packets.
struct Packets {
  std::map<std::uint64_t, std::map<std::uint64_t, std::uint64_t>> sizes;
  std::map<std::uint64_t, std::set<std::uint64_t>> keyframes;
};
Packets packets_of(const std::string& path) {
  Packets packets;
  const json listing = test::ffprobe_packets(path);
  for (const json& p : listing.value("packets", json::array())) {
    const std::uint64_t stream = p["stream_index"].get<std::uint64_t>();
    const std::uint64_t pts = test::json_u64(p["pts"]);
    packets.sizes[stream][pts] = test::json_u64(p["size"]);
    if (p["flags"].get<std::string>().starts_with("K")) packets.keyframes[stream].insert(pts);
  }
  return packets;
}

TEST(MkvMedia, CueTimesAreKeyframeTimesAndBlocksHaveThePacketSizes) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const std::string path = rig::fixture_path(fixture.name);
    ASSERT_FALSE(path.empty());
    auto opened = open_fixture(path);
    ASSERT_TRUE(opened.has_value());
    const MkvLayout& layout = opened->layout;
    auto cues = read_mkv_cues(layout, opened->source);
    ASSERT_TRUE(cues.has_value()) << container_error_fmt(cues.error());
    ASSERT_FALSE(cues.value().empty());
    const Packets packets = packets_of(path);

    std::map<std::uint64_t, std::set<std::uint64_t>> cue_times;  // per stream index, in ms
    std::size_t blocks = 0;
    for (const CueEntry& cue : cues.value()) {
      const auto track = std::find_if(layout.tracks.begin(), layout.tracks.end(),
                                      [&](const MkvTrack& t) { return t.number == cue.track; });
      ASSERT_NE(track, layout.tracks.end());
      const auto stream = static_cast<std::uint64_t>(track - layout.tracks.begin());
      const std::uint64_t ms = cue.time * layout.timestamp_scale / 1'000'000;
      cue_times[stream].insert(ms);
      SCOPED_TRACE("cue at " + std::to_string(ms) + " ms of track " + std::to_string(cue.track));
      ASSERT_TRUE(cue.relative_position.has_value());
      auto frame = test::read_block_at_cue(opened->source, *track, cue);
      ASSERT_TRUE(frame.has_value()) << container_error_fmt(frame.error());
      const auto& sizes = packets.sizes.at(stream);
      ASSERT_TRUE(sizes.contains(ms));
      EXPECT_EQ(frame.value().size(), sizes.at(ms));
      ++blocks;
    }
    EXPECT_EQ(blocks, cues.value().size());
    for (const auto& [stream, times] : cue_times) {
      SCOPED_TRACE("stream " + std::to_string(stream));
      const std::set<std::uint64_t>& keyframes = packets.keyframes.at(stream);
      if (layout.tracks[stream].kind == MkvTrackKind::Video) {
        EXPECT_EQ(times, keyframes);  // a cue at every keyframe, and only there
      } else {
        EXPECT_TRUE(std::includes(keyframes.begin(), keyframes.end(), times.begin(), times.end()));
      }
    }
    // Every file here has a video track, and its keyframes are all cued.
    EXPECT_TRUE(cue_times.contains(0));
  }
}

TEST(MkvMedia, AFileCutAtEveryByteGivesValuesOrErrors) {
  const std::string path = rig::fixture_path("tiny.mkv");
  ASSERT_FALSE(path.empty());
  const std::string whole = rig::read_file(path);
  ASSERT_GT(whole.size(), 1000u);
  ASSERT_GT(test::read_everything(path), 0u);
  test::ScratchFile scratch(Bytes{});
  std::size_t opened = 0;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    scratch.write(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    auto source = open_source(scratch.path(), {});
    ASSERT_TRUE(source.has_value());
    auto layout = open_mkv(source.value());
    if (layout.has_value()) ++opened;
    test::read_everything(scratch.path());
  }
  // Cut after its Tracks, the file still opens; the Cues at its end are lost.
  EXPECT_GT(opened, whole.size() / 2);
}

TEST(MkvMedia, RandomByteFlipsGiveValuesOrErrors) {
  const std::string path = rig::fixture_path("tiny.mkv");
  ASSERT_FALSE(path.empty());
  const std::string whole = rig::read_file(path);
  ASSERT_GT(whole.size(), 1000u);
  std::mt19937 random(20240611);  // fixed: a failure must repeat
  test::ScratchFile scratch(Bytes{});
  std::size_t frames = 0;
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes(whole.begin(), whole.end());
    // Most rounds hit the headers and the index, where the reader looks;
    // the rest land anywhere.
    const std::size_t span = round % 4 == 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), 600);
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) {
      const std::size_t at = round % 8 == 1 ? bytes.size() - 1 - random() % 200 : random() % span;
      bytes[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
    }
    scratch.write(bytes);
    frames += test::read_everything(scratch.path());
  }
  EXPECT_GT(frames, 0u);
}

}  // namespace
}  // namespace palomerine::container
