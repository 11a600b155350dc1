// control_handlers_test.cpp: what "player-set", "player-key" and
// "player-unqueue" queue, and the log of property assignments, on a player
// over the stand-in libmpv whose requests are kept.
#include "core/src/player/control_handlers.h"

#include <gtest/gtest.h>

#include "core/src/embedded/embedded_controls.h"
#include "core/tests/handler_test_support.h"

namespace palomerine::core::player {
namespace {

using namespace std::string_literals;
using bridge::PlayerChanges;
using bridge::TrackChoice;
using testing::CapturedLog;
using testing::CapturingPlayer;
using testing::FakeMpv;
using testing::Journal;
using testing::Texts;

TrackChoice track(std::string id) { return {TrackChoice::Kind::Track, std::move(id)}; }
const TrackChoice kOff{TrackChoice::Kind::Off, {}};

// Changes with the fields that `set` fills.
PlayerChanges changes(void (*set)(PlayerChanges&)) {
  PlayerChanges made;
  set(made);
  return made;
}

TEST(PlayerSet, PairsFollowTheFieldsInTheirOrder) {
  const struct {
    const char* name;
    PlayerChanges changes;
    Texts queued;
  } kCases[] = {
      {"nothing", {}, {}},
      {"only paused false", changes([](PlayerChanges& c) { c.paused = false; }), {"set pause=no"}},
      {"volume rounds halves away from zero", changes([](PlayerChanges& c) { c.volume = 0.755; }),
       {"set volume=76"}},
      {"volume above full", changes([](PlayerChanges& c) { c.volume = 1.3; }), {"set volume=130"}},
      {"volume half", changes([](PlayerChanges& c) { c.volume = 0.5; }), {"set volume=50"}},
      {"speed", changes([](PlayerChanges& c) { c.speed = 1.25; }), {"set speed=1.25"}},
      {"whole speed", changes([](PlayerChanges& c) { c.speed = 1.0; }), {"set speed=1"}},
      {"tracks",
       changes([](PlayerChanges& c) {
         c.audio = track("2");
         c.subtitle = kOff;
       }),
       {"set aid=2", "set sid=no"}},
      {"track ids as written",
       changes([](PlayerChanges& c) {
         c.audio = track("+007");
         c.subtitle = track("4294967295");
       }),
       {"set aid=+007", "set sid=4294967295"}},
      {"subtitle delay", changes([](PlayerChanges& c) { c.subtitle_delay_ms = -250; }), {"set sub-delay=-0.250"}},
      {"every field",
       changes([](PlayerChanges& c) {
         c.fullscreen = false;
         c.subtitle_delay_ms = 1500;
         c.subtitle = track("1");
         c.audio = kOff;
         c.speed = 2.0;
         c.muted = true;
         c.volume = 0.0;
         c.paused = true;
       }),
       {"set pause=yes", "set volume=0", "set mute=yes", "set speed=2", "set aid=no", "set sid=1",
        "set sub-delay=1.500", "set fullscreen=no"}},
  };
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(player_set(*player, c.changes), std::nullopt);
    EXPECT_EQ(player.take(), c.queued);
  }
}

TEST(PlayerSet, ABadTrackChoiceSendsNothingOfTheRequest) {
  const struct {
    PlayerChanges changes;
    const char* failure;
  } kCases[] = {
      {changes([](PlayerChanges& c) {
         c.paused = true;
         c.audio = track("2");
         c.subtitle = track("auto");
       }),
       "track auto is not a track"},
      {changes([](PlayerChanges& c) {
         c.volume = 1.0;
         c.audio = track("");
       }),
       "track  is not a track"},
      {changes([](PlayerChanges& c) { c.audio = track("4294967296"); }), "track 4294967296 is not a track"},
      {changes([](PlayerChanges& c) { c.audio = track("+"); }), "track + is not a track"},
      {changes([](PlayerChanges& c) { c.audio = track("-1"); }), "track -1 is not a track"},
      {changes([](PlayerChanges& c) { c.subtitle = track("1 "); }), "track 1  is not a track"},
      {changes([](PlayerChanges& c) { c.subtitle = track("99999999999999999999999"); }),
       "track 99999999999999999999999 is not a track"},
  };
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.failure);
    EXPECT_EQ(player_set(*player, c.changes), c.failure);
    EXPECT_EQ(player.take(), Texts{});
  }
  EXPECT_EQ(track_choice_value(std::nullopt).value(), "no");
  EXPECT_EQ(track_choice_value("00000000000000000003"s).value(), "00000000000000000003");
}

TEST(PropertyAssignment, RememberedPropertiesLogTheirChangesAtInfo) {
  CapturedLog* log = CapturedLog::install();
  if (!log) GTEST_SKIP() << "another logger is installed in this process";
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  base::set_max_log_level(base::LevelFilter::Debug);
  log->take();
  embedded::set_player_property(*player, "aid", "1");
  embedded::set_player_property(*player, "aid", "1");
  embedded::set_player_property(*player, "aid", "2");
  embedded::set_player_property(*player, "volume", "50");
  embedded::set_player_property(*player, "audio-spdif", "");
  embedded::set_player_property(*player, "audio-spdif", "");
  Texts infos, debugs;
  for (const testing::LogRecord& record : log->take()) {
    if (record.target != kPlayerLogTarget || record.message.rfind("set ", 0) != 0) continue;
    if (record.level == base::LogLevel::Info) infos.push_back(record.message);
    if (record.level == base::LogLevel::Debug) debugs.push_back(record.message);
  }
  base::set_max_log_level(base::LevelFilter::Info);
  EXPECT_EQ(infos, (Texts{"set aid=1", "set aid=2", R"(set audio-spdif="")"}));
  EXPECT_EQ(debugs, (Texts{"set aid=1", "set volume=50", R"(set audio-spdif="")"}));
  // The value goes out every time; the map decides only the log level.
  EXPECT_EQ(player.take(), (Texts{"set aid=1", "set aid=1", "set aid=2", "set volume=50", "set audio-spdif=",
                                  "set audio-spdif="}));
}

TEST(PlayerKey, OneKeyNameWithoutWhiteSpace) {
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  for (const char* key : {"ctrl+a", "SPACE", "\xC3\xA9", "KP_ENTER", "\xE2\x80\x8B"}) {  // U+200B is no white space
    EXPECT_EQ(embedded::player_key(*player, key), std::nullopt) << key;
    EXPECT_EQ(player.take(), Texts{"command keypress "s + key});
  }
  for (const char* key : {"", "ctrl a", "a\t", "\n", "a\xC2\x85", "\xC2\xA0", "x\xE1\x9A\x80", "\xE2\x80\x8A",
                          "\xE2\x80\xA8", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80" "b"}) {
    EXPECT_EQ(embedded::player_key(*player, key), "keypress takes one key name") << key;
  }
  EXPECT_EQ(player.take(), Texts{});
}

TEST(PlayerUnqueue, ClearsTheQueue) {
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  player_unqueue(*player);
  EXPECT_EQ(player.take(), Texts{"command playlist-clear"});
}

TEST(SubtitleVisibility, GoesToLibmpvWithoutWaiting) {
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  EXPECT_EQ(embedded::set_sub_visibility(*player->api, "no"), std::nullopt);
  EXPECT_EQ(Journal::get().take({"set_async"}), Texts{"set_async sub-visibility"});
  EXPECT_EQ(embedded::set_sub_visibility(*player->api, "n\0o"s), R"("n\0o" contains a NUL byte)");
  EXPECT_EQ(Journal::get().take({"set_async"}), Texts{});
}

}  // namespace
}  // namespace palomerine::core::player
