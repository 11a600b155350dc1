// settings_handler_test.cpp: what "player-settings" queues and hands to the
// event thread, on a player over the stand-in libmpv whose requests are kept.
#include "core/src/embedded/settings_handler.h"

#include <gtest/gtest.h>

#include "core/tests/handler_test_support.h"

namespace palomerine::core::embedded {
namespace {

using testing::CapturedLog;
using testing::CapturingPlayer;
using testing::FakeMpv;
using testing::Journal;
using testing::Texts;

// Gives each test its own copy of settings that differ from a default `bridge::Settings`, so a
// test changes just the fields it is about. `cache_mb`, `sound` and the upscaling switches are
// left at their defaults, and so is `audio_device`, which is why no "audio-device" pair is
// expected from these settings.
bridge::Settings some_settings() {
  bridge::Settings settings;
  settings.hardware_decoding = true;
  settings.audio_channels = "5.1";
  settings.passthrough = {"ac3", "eac3"};
  settings.audio_delay_ms = 120;
  settings.dolby_vision = true;
  return settings;
}

// Checks `settings_pairs` as a pure function, with no player. Order counts, since the pairs are
// compared as a list. A quarter of the cache goes to the back buffer and the remainder forward:
// 400 MB is 400,000,000 bytes, so 100,000,000 back and 300,000,000 forward. `UINT64_MAX / 1000` MB
// would overflow as bytes and is held at `UINT64_MAX`; its quarter rounds down, and the forward
// part takes what is left. With `cache_default` empty, even a page that asks for 400 MB gets no
// cache pair.
TEST(PlayerSettings, PropertiesAndTheCacheSplit) {
  const struct {
    const char* name;
    std::optional<std::uint64_t> cache_default;
    std::uint64_t cache_mb;
    Texts cache;
  } kCases[] = {
      {"the start-up size", 268'435'456, 0, {"demuxer-max-bytes=201326592", "demuxer-max-back-bytes=67108864"}},
      {"the page's size", 268'435'456, 400, {"demuxer-max-bytes=300000000", "demuxer-max-back-bytes=100000000"}},
      {"beyond 64 bits", 268'435'456, UINT64_MAX / 1000,
       {"demuxer-max-bytes=13835058055282163712", "demuxer-max-back-bytes=4611686018427387903"}},
      {"mpv.conf sets it", std::nullopt, 400, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bridge::Settings settings = some_settings();
    settings.cache_mb = c.cache_mb;
    Texts pairs;
    for (const auto& [name, value] : settings_pairs(settings, c.cache_default)) pairs.push_back(name + "=" + value);
    Texts expected = {"hwdec=auto-safe", "audio-channels=5.1", "audio-spdif=ac3,eac3", "audio-delay=0.120"};
    expected.insert(expected.end(), c.cache.begin(), c.cache.end());
    EXPECT_EQ(pairs, expected);
  }

  // The other branches: a layout such as "5.1(side)" falls back to "auto-safe", an empty
  // passthrough list is still written so that it clears an earlier one, and -40 ms keeps its sign
  // as -0.040 seconds.
  bridge::Settings other;
  other.audio_channels = "5.1(side)";
  other.audio_device = "pulse/sink";
  other.audio_delay_ms = -40;
  Texts pairs;
  for (const auto& [name, value] : settings_pairs(other, std::nullopt)) pairs.push_back(name + "=" + value);
  EXPECT_EQ(pairs, (Texts{"hwdec=no", "audio-channels=auto-safe", "audio-spdif=", "audio-delay=-0.040",
                          "audio-device=pulse/sink"}));
}

// The handler's own info lines ("set ..."); the event thread, woken, may log
// lines of its own.
Texts settings_lines(CapturedLog& log) {
  Texts lines;
  for (std::string& line : log.take(base::LogLevel::Info, player::kPlayerLogTarget)) {
    if (line.rfind("set ", 0) == 0) lines.push_back(std::move(line));
  }
  return lines;
}

// Applies settings three times to one player: changed, repeated, then with two switches flipped.
// Each step depends on the state the step before left, and `take` empties the record between them,
// so the order matters.
TEST(PlayerSettings, SwitchesAndSoundReachTheEventThreadWithAWakeup) {
  CapturedLog* log = CapturedLog::install();
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  // A record of our own, which "mpv-events" does not take the sound from.
  player->settings = std::make_shared<player::PlayerSettings>();
  // Drops what the start of the player logged. `log` may be null, and then the checks of log lines
  // are skipped while the others still run.
  if (log) log->take();
  bridge::Settings settings = some_settings();
  settings.upscaling = true;
  settings.sound = {6, false, true};
  apply_player_settings(*player, settings);
  EXPECT_EQ(player.take(), (Texts{"set hwdec=auto-safe", "set audio-channels=5.1", "set audio-spdif=ac3,eac3",
                                  "set audio-delay=0.120", "set demuxer-max-bytes=201326592",
                                  "set demuxer-max-back-bytes=67108864"}));
  EXPECT_TRUE(player->settings->upscaling.load());
  EXPECT_FALSE(player->settings->super_resolution.load());
  {
    // `sound_mutex` guards `pending_sound`. The block lets go of it before the next
    // `apply_player_settings`, which hands the sound over again.
    std::lock_guard lock(player->settings->sound_mutex);
    EXPECT_EQ(player->settings->pending_sound, (bridge::Sound{6, false, true}));
  }
  // One wake-up for upscaling, one for the sound.
  EXPECT_EQ(Journal::get().take({"wakeup"}), (Texts{"wakeup", "wakeup"}));
  if (log) {
    EXPECT_EQ(settings_lines(*log),
              (Texts{"set hwdec=auto-safe", "set audio-channels=5.1", "set audio-spdif=ac3,eac3",
                     "set audio-delay=0.120", "set demuxer-max-bytes=201326592", "set upscaling=true",
                     "set sound=Sound { dialogue_boost: 6, night_mode: false, ac3_encode: true }"}));
  }

  // The same again changes nothing but still hands the sound over.
  apply_player_settings(*player, settings);
  player.take();
  EXPECT_EQ(Journal::get().take({"wakeup"}), Texts{"wakeup"});
  if (log) {
    EXPECT_EQ(settings_lines(*log), Texts{});
  }

  // Two switches change and the sound is handed over again, yet just two wake-ups are expected:
  // the two switches cost one between them.
  settings.dolby_vision = false;
  settings.super_resolution = true;
  apply_player_settings(*player, settings);
  EXPECT_FALSE(player->settings->dovi_enabled.load());
  EXPECT_EQ(Journal::get().take({"wakeup"}), (Texts{"wakeup", "wakeup"}));
  if (log) {
    EXPECT_EQ(settings_lines(*log),
              (Texts{"set dolby-vision=false", "set super-resolution=true"}));
  }
}

}  // namespace
}  // namespace palomerine::core::embedded
