// The subtitle index of videos made by ffmpeg and mkvmerge: the line times of
// each text track equal the subtitle packets' times that ffprobe lists, on
// the player's timeline.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/src/embedded/subtitles/subtitle_index.h"
#include "core/tests/subtitle_probe.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/player_start.h"
#include "tests/rig/process.h"

namespace palomerine::core::embedded {
namespace {

using namespace std::chrono_literals;

// "start-end" per line, whole milliseconds.
using LineTexts = std::vector<std::string>;

std::string line_text(double start_ms, double end_ms) {
  return std::to_string(std::llround(start_ms)) + "-" + std::to_string(std::llround(end_ms));
}

// The subtitle packets that carry something, per subtitle stream in file
// order, from `start_ms` on; `empty_size` is the size of a packet that clears
// the screen.
std::vector<LineTexts> ffprobe_lines(const std::string& path, int empty_size, long long start_ms = 0) {
  const std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "s", "-show_entries",
                                         "packet=stream_index,pts_time,duration_time,size", "-of", "csv=p=0", path};
  const rig::CommandResult probe = rig::run_command(argv, 60s);
  EXPECT_TRUE(probe.ok()) << rig::describe_command(argv, probe);
  std::map<int, LineTexts> streams;
  std::istringstream lines(probe.out);
  std::string line;
  while (std::getline(lines, line)) {
    int stream = 0, size = 0;
    double pts = 0, duration = 0;
    if (std::sscanf(line.c_str(), "%d,%lf,%lf,%d", &stream, &pts, &duration, &size) != 4) continue;
    LineTexts& texts = streams[stream];
    if (size > empty_size) texts.push_back(line_text(pts * 1000 - start_ms, (pts + duration) * 1000 - start_ms));
  }
  std::vector<LineTexts> out;
  for (auto& [stream, texts] : streams) out.push_back(std::move(texts));
  return out;
}

std::vector<LineTexts> index_lines(const std::string& path) {
  auto index = read_subtitle_index(path, {}, std::chrono::steady_clock::now() + kIndexDeadline);
  if (!index.has_value()) {
    ADD_FAILURE() << container::container_error_fmt(index.error());
    return {};
  }
  std::vector<LineTexts> out;
  for (const auto& ranges : index.value()) {
    LineTexts& texts = out.emplace_back();
    for (const auto& range : ranges) texts.push_back(line_text(range.start_ms, range.end_ms));
  }
  return out;
}

TEST(SubtitleIndexMedia, MatroskaTextTracksMatchFfprobe) {
  for (const char* name : {"h264_two_subtitles.mkv", "mkvmerge.mkv", "tiny.mkv"}) {
    SCOPED_TRACE(name);
    const std::string path = rig::fixture_path(name);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(index_lines(path), ffprobe_lines(path, 0, rig::player_start_ms(path)));
  }
}

// The player counts a file's time from its first timestamp: the lines of a
// file whose timestamps start at 5 s are where the SubRip file puts them,
// on the timeline of the page's positions, not 5 s later as stored.
TEST(SubtitleIndexMedia, MatroskaLinesCountFromTheFirstTimestamp) {
  const std::string path = rig::fixture_path("h264_subtitles_at_5s.mkv");
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(ffprobe_lines(path, 0), (std::vector<LineTexts>{{"5500-6500", "7000-8250", "8500-9500"}}));
  ASSERT_EQ(rig::player_start_ms(path), 5000);
  EXPECT_EQ(index_lines(path), (std::vector<LineTexts>{{"500-1500", "2000-3250", "3500-4500"}}));
}

// One SubRip track and one PGS track with one picture and its clear: the
// picture's line runs from its packet to the clearing one.
TEST(SubtitleIndexMedia, MatroskaPictureTrackPairsShowAndClear) {
  const std::string path = rig::fixture_path("chapters_subtitles.mkv");
  ASSERT_FALSE(path.empty());
  const std::vector<LineTexts> lines = index_lines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], ffprobe_lines(path, 0)[0]);
  const std::vector<long long> pgs = testing::ffprobe_subtitle_starts(path).at(1);
  ASSERT_EQ(pgs.size(), 2u);
  EXPECT_EQ(lines[1], LineTexts{std::to_string(pgs[0]) + "-" + std::to_string(pgs[1])});
}

TEST(SubtitleIndexMedia, Mp4TimedTextMatchesFfprobe) {
  const std::string srt = rig::fixture_path("subtitles.srt");
  ASSERT_FALSE(srt.empty());
  const std::string path = ::testing::TempDir() + "palomerine-subtitles-" + std::to_string(::getpid()) + ".mp4";
  const std::vector<std::string> argv = {
      "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x64:rate=10:duration=5", "-i", srt,
      "-i", srt, "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-c:s", "mov_text",
      path};
  const rig::CommandResult made = rig::run_command(argv, 120s);
  ASSERT_TRUE(made.ok()) << rig::describe_command(argv, made);
  const std::vector<LineTexts> lines = index_lines(path);
  EXPECT_EQ(lines, ffprobe_lines(path, 2));
  EXPECT_EQ(lines.size(), 2u);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace palomerine::core::embedded
