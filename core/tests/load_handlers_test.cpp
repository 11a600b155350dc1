// load_handlers_test.cpp: what "player-load", "player-seek" and
// "player-stop" queue and record, on a player over the stand-in libmpv whose
// requests are kept.
#include "core/src/player/load_handlers.h"

#include <gtest/gtest.h>

#include "core/src/downloads/downloads_shared.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/tests/handler_test_support.h"

namespace palomerine::core::player {
namespace {

using testing::CapturedLog;
using testing::CapturingPlayer;
using testing::FakeMpv;
using testing::load_lines;
using testing::Texts;

// Runs the handlers on a player over a fake libmpv and looks at two results: the queued commands,
// read as text with player.take(), and the record of the page's file in subtitle_index. The record
// is shared state behind a mutex, so this helper copies the source out under the lock and the
// tests examine the copy. Taking the commands also clears them, which lets a test drop those of
// its setup before the load it is about. Log checks are skipped when no log could be captured.
std::optional<embedded::SubtitleSource> recorded_source(embedded::Player& player) {
  std::lock_guard lock(player.subtitle_index->mutex);
  return player.subtitle_index->fields.source;
}

TEST(PlayerLoad, QueuesTheLoadAndRecordsThePagesFile) {
  CapturedLog* log = CapturedLog::install();
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  if (log) log->take();
  {
    // Plants the state of an earlier file, so that the checks at the end can tell a reset from
    // flags that were false all along. The block releases the mutex before player_load changes the
    // same record.
    std::lock_guard lock(player->subtitle_index->mutex);
    player->subtitle_index->fields.indexing = true;
    player->subtitle_index->fields.index_requested = true;
    player->subtitle_index->fields.lines_track = "3";
  }
  const downloads::DownloadsShared downloads;
  bridge::LoadOptions load;
  load.url = "HTTPS://cdn.example/v.mkv";
  load.start_ms = 1500;
  load.audio_languages = {"fre"};
  load.headers = {{"Authorization", "Bearer secret"}, {"Referer", "r1"}};
  EXPECT_EQ(player_load(*player, load, downloads), std::nullopt);
  // The scheme is sent in lower case and 1500 ms becomes 1.500 s. The headers come last as one
  // counted option: "Authorization: Bearer secret" has 28 bytes, the comma 1 and "Referer: r1" 11,
  // which makes the 40 between the percent signs.
  EXPECT_EQ(player.take(), Texts{"command loadfile https://cdn.example/v.mkv replace -1 start=1.500,alang=fre,"
                                 "http-header-fields=%40%Authorization: Bearer secret,Referer: r1"});
  if (log) {
    // The logged options stop before the header option, so the Authorization value is not in this
    // line.
    EXPECT_EQ(load_lines(*log), Texts{"load url=https://cdn.example/v.mkv options=start=1.500,alang=fre"});
  }

  const std::optional<embedded::SubtitleSource> source = recorded_source(*player);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->url, "HTTPS://cdn.example/v.mkv");  // as the page sent it
  EXPECT_EQ(source->headers, (std::vector<std::pair<std::string, std::string>>{
                                 {"Authorization", "Bearer secret"}, {"Referer", "r1"}}));
  EXPECT_FALSE(source->index.has_value());
  // Locked after recorded_source has returned, because that helper takes the same mutex.
  std::lock_guard lock(player->subtitle_index->mutex);
  EXPECT_FALSE(player->subtitle_index->fields.indexing);
  EXPECT_FALSE(player->subtitle_index->fields.index_requested);
  EXPECT_EQ(player->subtitle_index->fields.lines_track, "3");  // left as it was
}

// The first file is still playing when the second is queued, so the record must go on describing
// the first.
TEST(PlayerLoad, AnAppendedFileLeavesThePlayingOnesRecord) {
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  const downloads::DownloadsShared downloads;
  bridge::LoadOptions first;
  first.url = "https://cdn.example/1.mkv";
  ASSERT_EQ(player_load(*player, first, downloads), std::nullopt);
  {
    std::lock_guard lock(player->subtitle_index->mutex);
    // The empty index is a mark. If the append wrote the record anew, the index would be gone,
    // even if the url happened to be right.
    player->subtitle_index->fields.source->index.emplace();
  }
  player.take();

  bridge::LoadOptions next;
  next.url = "https://cdn.example/2.mkv";
  next.append = true;
  EXPECT_EQ(player_load(*player, next, downloads), std::nullopt);
  // playlist-clear removes the waiting entries but not the file being played, so a file appended
  // earlier does not stay in front of this one.
  EXPECT_EQ(player.take(),
            (Texts{"command playlist-clear", "command loadfile https://cdn.example/2.mkv append -1 "}));
  const std::optional<embedded::SubtitleSource> source = recorded_source(*player);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->url, "https://cdn.example/1.mkv");
  EXPECT_TRUE(source->index.has_value());
}

TEST(PlayerLoad, ATrailerPlaysFromItsResolvedAddress) {
  CapturedLog* log = CapturedLog::install();
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  {
    std::lock_guard lock(player->trailers->mutex);
    // The map leads from the page's address to the one mpv opens. The stored value is an edl
    // address, which would be refused if a page sent it, so the address check must apply to the
    // page's url and not to this value.
    player->trailers->value["https://trailer.example/t"] = "edl://%20%https://cdn.example/a";
  }
  if (log) log->take();
  bridge::LoadOptions load;
  load.url = "https://trailer.example/t";
  EXPECT_EQ(player_load(*player, load, downloads::DownloadsShared{}), std::nullopt);
  EXPECT_EQ(player.take(), Texts{"command loadfile edl://%20%https://cdn.example/a replace -1 "});
  if (log) {
    EXPECT_EQ(load_lines(*log), Texts{"load url=https://trailer.example/t options="});
  }
  // The record, like the log line, keeps the page's address, not the resolved one that was queued.
  EXPECT_EQ(recorded_source(*player)->url, "https://trailer.example/t");
}

// A refusal returns its message and leaves no trace: no command is queued and no source is
// recorded. The rows share one player, so whatever a refused load left behind would show up in the
// checks that follow.
TEST(PlayerLoad, ARefusedLoadChangesNothing) {
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  downloads::DownloadsShared downloads;
  downloads.files["a"] = {"/d/e1.mkv", {}, true};
  const struct {
    const char* url;
    bridge::HeaderMap headers;
    std::vector<std::string> subtitle_languages;
    const char* failure;
  } kCases[] = {
      {"ftp://cdn.example/v.mkv", {}, {}, "only http(s) urls and downloads play"},
      {"file:///d/e1.mkv", {}, {}, "only http(s) urls and downloads play"},
      {"d/e1.mkv", {}, {}, "only http(s) urls and downloads play"},
      {"https://cdn.example/v.mkv", {}, {"de_DE"}, "de_DE is not a language"},
      {"https://cdn.example/v.mkv", {{"Referer", "a\nb"}}, {}, "header Referer is not allowed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.failure);
    bridge::LoadOptions load;
    load.url = c.url;
    load.headers = c.headers;
    load.subtitle_languages = c.subtitle_languages;
    EXPECT_EQ(player_load(*player, load, downloads), c.failure);
    EXPECT_EQ(player.take(), Texts{});
    EXPECT_FALSE(recorded_source(*player).has_value());
  }
  bridge::LoadOptions downloaded;
  // The doubled slash still matches the entry "/d/e1.mkv", and the command carries the path as the
  // page wrote it.
  downloaded.url = "/d//e1.mkv";
  EXPECT_EQ(player_load(*player, downloaded, downloads), std::nullopt);
  EXPECT_EQ(player.take(), Texts{"command loadfile /d//e1.mkv replace -1 "});
}

// On a libmpv without "subs-fallback*", "always" and "forced" load without
// those options (the per-file option parser would stop at the first unknown
// one) and leave a note for the event thread; the difference is logged once.
TEST(PlayerLoad, SubtitleModesAnOlderLibmpvLacksGoWithoutTheirOptions) {
  CapturedLog* log = CapturedLog::install();
  FakeMpv fake;
  // The missing names in this list are what marks the libmpv as an older one.
  // subs-with-matching-audio is missing too, yet the Always and Smart rows still send it: only the
  // fallback options depend on the list.
  fake.set_string("property-list", "sub-pos,slang,alang");
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  const struct {
    bridge::SubtitleMode mode;
    const char* command;
    bool noted;
  } kCases[] = {
      {bridge::SubtitleMode::Default, "command loadfile https://cdn.example/v.mkv replace -1 slang=fr", false},
      {bridge::SubtitleMode::Always,
       "command loadfile https://cdn.example/v.mkv replace -1 slang=fr,subs-with-matching-audio=yes", true},
      {bridge::SubtitleMode::Smart,
       "command loadfile https://cdn.example/v.mkv replace -1 slang=fr,subs-with-matching-audio=no", false},
      {bridge::SubtitleMode::Forced, "command loadfile https://cdn.example/v.mkv replace -1 ", true},
      {bridge::SubtitleMode::None, "command loadfile https://cdn.example/v.mkv replace -1 sid=no", false},
  };
  // The second round must queue the same commands and leave the same notes as the first, while the
  // log notices below appear once for each mode.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(base::enum_name(c.mode));
      bridge::LoadOptions load;
      load.url = "https://cdn.example/v.mkv";
      load.subtitle_languages = {"fr"};
      load.subtitle_mode = c.mode;
      EXPECT_EQ(player_load(*player, load, downloads::DownloadsShared{}), std::nullopt);
      EXPECT_EQ(player.take(), Texts{c.command});
      // Every row loads the same url, so a note that outlived the Always row would be found by the
      // Smart row, which expects none.
      std::optional<embedded::SubtitleFallback> note =
          embedded::take_subtitle_fallback(*player->subtitle_fallbacks, load.url);
      ASSERT_EQ(note.has_value(), c.noted);
      if (note) {
        EXPECT_EQ(note->mode, c.mode);
        // The Forced command carries no slang, so the note is where the wished languages remain
        // available.
        EXPECT_EQ(note->languages, Texts{"fr"});
      }
    }
  }
  if (log) {
    Texts notices;
    for (std::string& line : log->take(base::LogLevel::Info, kPlayerLogTarget)) {
      // rfind with position 0 tests for the prefix alone. The text from the colon on is cut off,
      // so the comparison covers just the mode's name.
      if (line.rfind("subtitle mode ", 0) == 0) notices.push_back(line.substr(0, line.find(':')));
    }
    EXPECT_EQ(notices, (Texts{"subtitle mode always", "subtitle mode forced"}));
  }

  // A current libmpv takes the modes' own options, and no note is left.
  FakeMpv current;
  current.set_string("property-list", "subs-fallback,subs-fallback-forced");
  CapturingPlayer newer(current);
  ASSERT_TRUE(newer);
  bridge::LoadOptions load;
  load.url = "https://cdn.example/v.mkv";
  load.subtitle_mode = bridge::SubtitleMode::Forced;
  EXPECT_EQ(player_load(*newer, load, downloads::DownloadsShared{}), std::nullopt);
  EXPECT_EQ(newer.take(), Texts{"command loadfile https://cdn.example/v.mkv replace -1 "
                                "subs-fallback=no,subs-fallback-forced=always"});
  EXPECT_FALSE(embedded::take_subtitle_fallback(*newer->subtitle_fallbacks, load.url).has_value());
}

TEST(PlayerSeekStop, PositionsInSecondsWithThreeDecimals) {
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  // Positions come in as milliseconds and go out as absolute seconds. 62.5 ms is exactly 0.0625 s,
  // a tie that goes to the even digit, hence 0.062 and not 0.063.
  player_seek(*player, 83'250);
  player_seek(*player, 0);
  player_seek(*player, 62.5);
  player_stop(*player);
  EXPECT_EQ(player.take(), (Texts{"command seek 83.250 absolute", "command seek 0.000 absolute",
                                  "command seek 0.062 absolute", "command stop"}));
}

}  // namespace
}  // namespace palomerine::core::player
