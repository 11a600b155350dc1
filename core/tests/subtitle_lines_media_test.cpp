// The index and lines requests on a player over the stand-in libmpv, with
// the index built from Matroska files made by ffmpeg: what each request
// queues, what it sends at once, and what the index thread sends later.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "core/src/embedded/subtitles/subtitle_index.h"
#include "core/src/embedded/subtitles/subtitle_lines.h"
#include "core/tests/handler_test_support.h"
#include "core/tests/subtitle_probe.h"
#include "tests/rig/fixtures.h"

namespace palomerine::core::embedded {
namespace {

using bridge::Outbound;
using testing::CapturingPlayer;
using testing::FakeMpv;

// The subtitle events sent so far, as short texts.
std::vector<std::string> subtitle_events(const CapturingPlayer& player) {
  std::vector<std::string> texts;
  for (const Outbound& event : player.events().events()) {
    if (const auto* lines = std::get_if<Outbound::PlayerSubtitleLines>(&event.value)) {
      std::string text = "lines " + lines->track;
      for (const auto& range : lines->lines) {
        text += " " + std::to_string(static_cast<long long>(range.start_ms)) + "-" +
                std::to_string(static_cast<long long>(range.end_ms));
      }
      texts.push_back(text);
    } else if (const auto* index = std::get_if<Outbound::PlayerSubtitleIndex>(&event.value)) {
      std::string text = "index";
      if (!index->tracks) text += " null";
      for (const auto& [id, ranges] : index->tracks.value_or(bridge::SubtitleIndex{})) {
        text += " " + id + ":" + std::to_string(ranges.size());
      }
      texts.push_back(text);
    }
  }
  return texts;
}

// Waits until `count` subtitle events have arrived (the index thread's).
bool wait_for_subtitle_events(const CapturingPlayer& player, std::size_t count) {
  for (int i = 0; i < 400; ++i) {
    if (subtitle_events(player).size() >= count) return true;
    player.events().wait_for(player.events().events().size() + 1, std::chrono::milliseconds(50));
  }
  return false;
}

// As a load and the player's track list would: "chapters_subtitles.mkv" has a
// SubRip track, then a PGS one with one picture and the packet that clears it.
void play_fixture(CapturingPlayer& player, const std::string& path) {
  std::lock_guard lock(player->subtitle_index->mutex);
  SubtitleIndexFields& fields = player->subtitle_index->fields;
  fields.replace_source(path, {});
  fields.subtitle_tracks = {{"1", false}, {"2", true}};
}

TEST(SubtitleLines, ModesSteerTheSecondarySubtitle) {
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  {
    std::lock_guard lock(player->subtitle_index->mutex);
    player->subtitle_index->fields.subtitle_tracks = {{"1", false}, {"2", true}};
  }
  EXPECT_EQ(player_subtitle_lines(*player, std::string("abc")), "track abc is not a track");
  EXPECT_EQ(player.take(), testing::Texts{});
  EXPECT_EQ(player_subtitle_lines(*player, std::string("1")), std::nullopt);
  EXPECT_EQ(player.take(), (testing::Texts{"set secondary-sub-visibility=no", "set secondary-sid=1"}));
  {
    std::lock_guard lock(player->subtitle_index->mutex);
    EXPECT_TRUE(player->subtitle_index->fields.scan_deadline);
    EXPECT_EQ(player->subtitle_index->fields.lines_track, "1");
  }
  EXPECT_EQ(player_subtitle_lines(*player, std::string("2")), std::nullopt);
  EXPECT_EQ(player.take(), (testing::Texts{"set secondary-sid=no", "set secondary-sub-visibility=yes"}));
  // The track the user watches is not made the secondary one too: the event
  // thread reads the primary subtitle's lines, and nothing is stepped.
  {
    std::lock_guard lock(player->subtitle_scale->mutex);
    player->subtitle_scale->value.current_track_id = "3";
  }
  EXPECT_EQ(player_subtitle_lines(*player, std::string("3")), std::nullopt);
  EXPECT_EQ(player.take(), (testing::Texts{"set secondary-sid=no", "set secondary-sub-visibility=yes"}));
  {
    std::lock_guard lock(player->subtitle_index->mutex);
    EXPECT_FALSE(player->subtitle_index->fields.scan_deadline);
    EXPECT_EQ(player->subtitle_index->fields.lines_track, "3");
  }
  EXPECT_EQ(player_subtitle_lines(*player, std::nullopt), std::nullopt);
  EXPECT_EQ(player.take(), (testing::Texts{"set secondary-sid=no", "set secondary-sub-visibility=yes"}));
  std::lock_guard lock(player->subtitle_index->mutex);
  EXPECT_FALSE(player->subtitle_index->fields.lines_track);
  EXPECT_FALSE(player->subtitle_index->fields.scan_deadline);
  EXPECT_TRUE(subtitle_events(player).empty());  // nothing plays: no index to build
}

TEST(SubtitleLines, PictureTrackLinesFollowTheIndexAndComeAgainOnRequest) {
  const std::string path = rig::fixture_path("chapters_subtitles.mkv");
  ASSERT_FALSE(path.empty());
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  play_fixture(player, path);
  EXPECT_EQ(player_subtitle_lines(*player, std::string("2")), std::nullopt);
  EXPECT_EQ(player_subtitle_lines(*player, std::string("2")), std::nullopt);  // starts no second build
  ASSERT_TRUE(wait_for_subtitle_events(player, 1));
  player_subtitle_index(*player);  // the index is stored now: answered at once
  ASSERT_TRUE(wait_for_subtitle_events(player, 2));
  EXPECT_EQ(player_subtitle_lines(*player, std::string("2")), std::nullopt);  // all again
  // The picture's line runs from its packet to the clearing one; where
  // ffmpeg starts the file's streams differs between its releases.
  const std::vector<long long> pgs = testing::ffprobe_subtitle_starts(path).at(1);
  ASSERT_EQ(pgs.size(), 2u);
  const std::string lines = "lines 2 " + std::to_string(pgs[0]) + "-" + std::to_string(pgs[1]);
  EXPECT_EQ(subtitle_events(player), (std::vector<std::string>{lines, "index 1:3 2:1", lines}));
}

TEST(SubtitleIndexRequest, AnsweredWhenBuiltAndDroppedForAnotherFile) {
  const std::string path = rig::fixture_path("chapters_subtitles.mkv");
  const std::string other = rig::fixture_path("h264_two_subtitles.mkv");
  ASSERT_FALSE(path.empty() || other.empty());
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  player_subtitle_index(*player);  // nothing plays
  EXPECT_EQ(subtitle_events(player), std::vector<std::string>{"index null"});

  play_fixture(player, path);
  {
    // The other file is loaded before this thread can store its result.
    std::lock_guard lock(player->subtitle_index->mutex);
    player->subtitle_index->fields.index_requested = true;
    spawn_subtitle_index(*player, *player->subtitle_index);
    player->subtitle_index->fields.replace_source(other, {});
    player->subtitle_index->fields.subtitle_tracks = {{"3", false}, {"4", false}};
  }
  player_subtitle_index(*player);
  ASSERT_TRUE(wait_for_subtitle_events(player, 2));
  EXPECT_EQ(subtitle_events(player), (std::vector<std::string>{"index null", "index 3:3 4:3"}));
  std::lock_guard lock(player->subtitle_index->mutex);
  EXPECT_FALSE(player->subtitle_index->fields.indexing);
}

}  // namespace
}  // namespace palomerine::core::embedded
