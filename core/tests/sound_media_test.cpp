// sound_media_test.cpp: the sound profiles inside the real libmpv (null
// outputs), read back from mpv's audio filter list while files made by
// ffmpeg play.
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/src/embedded/settings_handler.h"
#include "core/src/player/player_log.h"
#include "core/src/sound/sound_filters.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/fixtures.h"

namespace palomerine::core::sound {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::TimedRecorder;

// The profile as the settings handler leaves it for the event thread.
void send_profile(embedded::Player& player, const bridge::Sound& sound) {
  {
    std::lock_guard lock(player.settings->sound_mutex);
    player.settings->pending_sound = sound;
  }
  player.api->fn().wakeup(player.api->handle());
}

// mpv's audio filter list as it writes it ("@label:name=..." joined by
// commas, a graph as "graph=%<bytes>%<graph>"), polled until `done` holds for
// it (or 5 s pass).
std::string filters_when(const embedded::Player& player, const std::function<bool(const std::string&)>& done) {
  std::string filters;
  for (int i = 0; i < 200; ++i) {
    filters = testing::property_text(player, "af");
    if (done(filters)) break;
    std::this_thread::sleep_for(25ms);
  }
  return filters;
}

// The sound chain as mpv lists it.
std::string listed_chain(const std::string& graph) {
  return "@palomerine-sound:lavfi=graph=%" + std::to_string(graph.size()) + "%" + graph;
}

std::vector<std::string> af_commands(CapturedLog* log) {
  std::vector<std::string> lines;
  if (log) {
    for (std::string& line : log->take(base::LogLevel::Info, kSoundLogTarget)) lines.push_back(std::move(line));
  }
  return lines;
}

TEST(SoundOnLibmpv, CentreChannelsGetTheWholeChainTwoChannelsNoBoost) {
  CapturedLog* log = CapturedLog::install();
  const bridge::Sound profile{6, true, false};
  const std::string night = "acompressor=threshold=0.063:ratio=6:attack=5:release=300:makeup=4";
  const std::string limiter = "alimiter=limit=0.891:level=disabled";
  const std::string pan51 = "pan=5.1|c0=c0|c1=c1|c2=1.995*c2|c3=c3|c4=c4|c5=c5";
  // mpv names a layout without a name by its channels ("fl-fr-fc-tc").
  const std::string pan_list = "pan=FL+FR+FC+TC|c0=c0|c1=c1|c2=1.995*c2|c3=c3";
  const struct {
    const char* fixture;
    std::string filters;     // the whole profile
    std::string boost_only;  // without night mode
  } kCases[] = {
      {"h264_aac51.mkv", listed_chain(pan51 + "," + night + "," + limiter), listed_chain(pan51 + "," + limiter)},
      {"pcm_fl_fr_fc_tc.wav", listed_chain(pan_list + "," + night + "," + limiter),
       listed_chain(pan_list + "," + limiter)},
      // Without night mode a stereo file needs no filter at all.
      {"h264_aac.mkv", listed_chain(night + "," + limiter), ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    const std::string file = rig::fixture_path(c.fixture);
    ASSERT_FALSE(file.empty());
    TimedRecorder recorder;
    std::unique_ptr<embedded::Player> player =
        testing::start_real_player(testing::real_player_inputs(recorder.sink(), {{"pause", "yes"}}));
    ASSERT_TRUE(player);
    send_profile(*player, profile);
    testing::load_file(*player, file);
    ASSERT_TRUE(recorder.wait_for("player-event", "restart"));
    EXPECT_EQ(filters_when(*player, [&](const auto& filters) { return filters == c.filters; }), c.filters);
    std::this_thread::sleep_for(300ms);
    af_commands(log);
    // The same profile again: nothing to change, no command.
    send_profile(*player, profile);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(af_commands(log), std::vector<std::string>{});
    // (The old chain goes before the new one comes: wait for the new one.)
    send_profile(*player, {6, false, false});
    EXPECT_EQ(filters_when(*player, [&](const auto& filters) { return filters == c.boost_only; }), c.boost_only);
  }
}

// AC-3 encoding only where the output takes AC-3 and the audio has three or
// more channels.
TEST(SoundOnLibmpv, TheAc3EncoderForMultichannelAudioTheOutputTakes) {
  const struct {
    const char* fixture;
    const char* spdif;
    bool encoder;
  } kCases[] = {
      {"h264_aac51.mkv", "ac3,dts", true},
      {"h264_aac51.mkv", "dts", false},
      {"h264_aac.mkv", "ac3", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.spdif);
    TimedRecorder recorder;
    std::unique_ptr<embedded::Player> player = testing::start_real_player(
        testing::real_player_inputs(recorder.sink(), {{"pause", "yes"}, {"audio-spdif", c.spdif}}));
    ASSERT_TRUE(player);
    send_profile(*player, {0, false, true});
    testing::load_file(*player, rig::fixture_path(c.fixture));
    ASSERT_TRUE(recorder.wait_for("player-event", "restart"));
    const std::string filters = filters_when(*player, [&](const auto& filters) { return filters.empty() != c.encoder; });
    EXPECT_EQ(filters, c.encoder ? "@palomerine-ac3:lavcac3enc" : "");
  }
}

// One "player-settings" that lists AC-3 for passthrough and turns encoding
// on: the list reaches mpv through the request thread while the profile
// reaches the event thread at once, in either order. Each round must end with
// the encoder, and the next without it.
TEST(SoundOnLibmpv, SettingsThatListAc3AndAskForEncodingInstallTheEncoderEveryTime) {
  TimedRecorder recorder;
  std::unique_ptr<embedded::Player> player =
      testing::start_real_player(testing::real_player_inputs(recorder.sink(), {{"pause", "yes"}}));
  ASSERT_TRUE(player);
  testing::load_file(*player, rig::fixture_path("h264_aac51.mkv"));
  ASSERT_TRUE(recorder.wait_for("player-event", "restart"));
  bridge::Settings settings;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    settings.passthrough = {"ac3"};
    settings.sound = {0, false, true};
    embedded::apply_player_settings(*player, settings);
    ASSERT_EQ(filters_when(*player, [](const auto& filters) { return !filters.empty(); }), "@palomerine-ac3:lavcac3enc");
    settings.passthrough = {};
    settings.sound = {};
    embedded::apply_player_settings(*player, settings);
    ASSERT_EQ(filters_when(*player, [](const auto& filters) { return filters.empty(); }), "");
  }
}

// An output that opens but takes no AC-3 (the null output held to plain
// floats). mpv configures the audio of 5.1 AAC in Matroska twice (its layout
// is unknown at the load); the refusal comes after the first. The encoder goes
// for the file, and the file goes on with sound.
TEST(SoundOnLibmpv, AFileWhoseOutputRefusesAc3PlaysWithSoundWithoutTheEncoder) {
  CapturedLog* log = CapturedLog::install();
  TimedRecorder recorder;
  std::unique_ptr<embedded::Player> player = testing::start_real_player(
      testing::real_player_inputs(recorder.sink(), {{"audio-spdif", "ac3"}, {"ao-null-format", "floatp"}}));
  ASSERT_TRUE(player);
  send_profile(*player, {0, false, true});
  testing::load_file(*player, rig::fixture_path("h264_aac51.mkv"));
  ASSERT_TRUE(recorder.wait_for("player-event", "restart"));
  if (log) {
    std::vector<std::string> warnings;
    for (int i = 0; i < 200 && warnings.empty(); ++i) {
      warnings = log->take(base::LogLevel::Warn, kSoundLogTarget);
      if (warnings.empty()) std::this_thread::sleep_for(25ms);
    }
    EXPECT_EQ(warnings, std::vector<std::string>{"the output refused AC-3, so this file plays without encoding"});
  }
  // Sound: an output is open for decoded audio of the file's track.
  const auto playing_sound = [&] {
    return testing::property_text(*player, "af").empty() && testing::property_text(*player, "current-ao") == "null" &&
           testing::property_text(*player, "audio-params/format") == "floatp";
  };
  bool sound = false;
  for (int i = 0; i < 200 && !(sound = playing_sound()); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(sound) << "af=" << testing::property_text(*player, "af")
                     << " ao=" << testing::property_text(*player, "current-ao")
                     << " aid=" << testing::property_text(*player, "aid");
}

}  // namespace
}  // namespace palomerine::core::sound
