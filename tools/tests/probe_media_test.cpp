// The probe tool on real files: it tells the container kinds apart and prints
// what the readers find, with the source's counters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/rig/fixtures.h"
#include "tests/rig/process.h"

namespace {

using namespace std::chrono_literals;
using palomerine::rig::fixture_path;
using palomerine::rig::run_command;

nlohmann::json probe(const std::string& path, int expected_status) {
  const auto result = run_command({PALOMERINE_PROBE, path}, 60s);
  EXPECT_EQ(result.exit_code, expected_status) << palomerine::rig::describe_command({PALOMERINE_PROBE, path}, result);
  return nlohmann::json::parse(result.out, nullptr, false);
}

TEST(Probe, DescribesEachContainerKind) {
  const auto mkv = probe(fixture_path("h264_aac.mkv"), 0);
  EXPECT_EQ(mkv["container"], "matroska");
  EXPECT_EQ(mkv["tracks"][0]["codec_id"], "V_MPEG4/ISO/AVC");
  EXPECT_EQ(mkv["cues"].size(), 5u);  // a keyframe every second of a 5 s file

  for (const char* name : {"h264_aac.mp4", "h264_aac_faststart.mp4"}) {
    SCOPED_TRACE(name);
    const auto mp4 = probe(fixture_path(name), 0);
    EXPECT_EQ(mp4["container"], "mp4");
    EXPECT_EQ(mp4["track"]["codec_id"], "V_MPEG4/ISO/AVC");
    ASSERT_EQ(mp4["keyframes"].size(), 5u);
    // Stored times: B-frames shift them all by the same delay, a second apart.
    EXPECT_EQ(mp4["keyframes"][2]["time_ms"].get<int>() - mp4["keyframes"][1]["time_ms"].get<int>(), 1000);
    EXPECT_GT(mp4["keyframes"][1]["size"].get<int>(), 0);
    EXPECT_GE(mp4["source"]["requests"].get<int>(), 1);
  }
}

TEST(Probe, ReportsWhatItCannotRead) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "probe-test";
  std::filesystem::create_directories(dir);
  const auto garbage = dir / "garbage.bin";
  std::ofstream(garbage) << "not a video at all";
  EXPECT_EQ(probe(garbage.string(), 1)["error"], "unsupported: unknown container");
  EXPECT_EQ(probe(fixture_path("h264_fragmented.mp4"), 1)["error"], "unsupported: fragmented MP4");
  EXPECT_TRUE(probe((dir / "missing.mkv").string(), 1).contains("error"));
}

TEST(Probe, ShowsTheThumbnailIndexAndCodecSetUp) {
  const std::string path = fixture_path("hevc.mkv");
  const std::vector<std::string> argv = {PALOMERINE_PROBE, "--thumbnails", path};
  const auto result = run_command(argv, 60s);
  ASSERT_EQ(result.exit_code, 0) << palomerine::rig::describe_command(argv, result);
  const auto out = nlohmann::json::parse(result.out, nullptr, false);
  EXPECT_EQ(out["codec"], "hevc");
  EXPECT_EQ(out["nal_length_size"], 4);
  // VPS, SPS and PPS, each a NAL unit of its type (x265 adds an SEI).
  ASSERT_GE(out["parameter_sets"].size(), 3u);
  EXPECT_EQ(out["parameter_sets"][0].get<std::string>().substr(0, 2), "40");
  EXPECT_EQ(out["parameter_sets"][1].get<std::string>().substr(0, 2), "42");
  EXPECT_EQ(out["parameter_sets"][2].get<std::string>().substr(0, 2), "44");
  EXPECT_EQ(out["thumbnail"]["width"], 480);
  EXPECT_EQ(out["thumbnail"]["height"], 270);
  ASSERT_EQ(out["keyframes"].size(), 5u);
  // A keyframe a second; the cues carry the encoder's delay.
  EXPECT_EQ(out["keyframes"][2]["time_ms"].get<int>() - out["keyframes"][1]["time_ms"].get<int>(), 1000);
  EXPECT_TRUE(out["keyframes"][1]["size"].is_null());

  const std::vector<std::string> fragmented = {PALOMERINE_PROBE, "--thumbnails", fixture_path("h264_fragmented.mp4")};
  const auto refused = run_command(fragmented, 60s);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(nlohmann::json::parse(refused.out, nullptr, false)["error"], "unsupported: fragmented MP4");
}

}  // namespace
