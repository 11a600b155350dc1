// subtitle_add_test.cpp: what "player-subtitle-add" and "subtitle-file"
// queue, on a player over the stand-in libmpv whose requests are kept.
#include "core/src/player/subtitle_add.h"

#include <gtest/gtest.h>

#include "core/src/downloads/downloads_shared.h"
#include "core/tests/handler_test_support.h"

namespace palomerine::core::player {
namespace {

using testing::CapturedLog;
using testing::CapturingPlayer;
using testing::FakeMpv;
using testing::load_lines;
using testing::Texts;

TEST(SubtitleAdd, RemovesTheReplacedTrackFirst) {
  CapturedLog* log = CapturedLog::install();
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  // Lines logged while the player was being set up are dropped here, so the later comparison sees
  // those of the adds. The log can be null, in which case the log checks are skipped and the queue
  // is still checked.
  if (log) log->take();
  downloads::DownloadsShared downloads;
  // A local path is accepted because a download entry lists it, here as a subtitle file beside the
  // video.
  downloads.files["a"] = {"/d/e1.mkv", {"/d/e1.en.srt"}, true};
  EXPECT_EQ(player_subtitle_add(*player, "https://subs.example/a.srt", "English", "en", 7, downloads), std::nullopt);
  EXPECT_EQ(player_subtitle_add(*player, "Http://subs.example/b.srt", "", "", std::nullopt, downloads), std::nullopt);
  EXPECT_EQ(player_subtitle_add(*player, "/d/e1.en.srt", "Mine", "en", std::nullopt, downloads), std::nullopt);
  // The scheme is matched without regard to case and sent in lower case. An empty title and
  // language stay in place as empty arguments, hence the two spaces after "select".
  EXPECT_EQ(player.take(), (Texts{"command sub-remove 7", "command sub-add https://subs.example/a.srt select English en",
                                  "command sub-add http://subs.example/b.srt select  ",
                                  "command sub-add /d/e1.en.srt select Mine en"}));
  if (log) {
    EXPECT_EQ(load_lines(*log), (Texts{"add subtitle url=https://subs.example/a.srt",
                                       "add subtitle url=http://subs.example/b.srt", "add subtitle url=/d/e1.en.srt"}));
  }
  for (const char* url : {"ftp://subs.example/a.srt", "/d/other.srt", "e1.en.srt", "file:///d/e1.en.srt"}) {
    EXPECT_EQ(player_subtitle_add(*player, url, "t", "en", 3, downloads), "only http(s) urls and downloads play")
        << url;
  }
  EXPECT_EQ(player.take(), Texts{});
}

TEST(SubtitleAdd, AStoredFileIsAddedByItsPathAsText) {
  CapturedLog* log = CapturedLog::install();
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  if (log) log->take();
  // The byte E9 on its own is not valid UTF-8. In the path it becomes U+FFFD (EF BF BD), both in
  // the command and in the log, while the title goes through with its bytes unchanged.
  player_add_subtitle_file(*player, "/tmp/subs/caf\xE9.srt", "caf\xE9.srt");
  EXPECT_EQ(player.take(), Texts{"command sub-add /tmp/subs/caf\xEF\xBF\xBD.srt select caf\xE9.srt"});
  if (log) {
    EXPECT_EQ(load_lines(*log), Texts{"add subtitle file=/tmp/subs/caf\xEF\xBF\xBD.srt"});
  }
}

}  // namespace
}  // namespace palomerine::core::player
