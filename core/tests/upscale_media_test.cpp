// upscale_media_test.cpp: upscaling inside the real libmpv (null outputs):
// the page's switches, an HDR file and a shader file that cannot be written,
// read back from mpv's "glsl-shaders" and the log.
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "base/src/whole_file.h"
#include "core/src/upscale/upscale_policy.h"
#include "core/src/upscale/upscale_shader.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::upscale {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::TimedRecorder;

// The page's switches as the settings handler leaves them.
void send_switches(embedded::Player& player, bool upscaling, bool super_resolution) {
  player.settings->upscaling = upscaling;
  player.settings->super_resolution = super_resolution;
  player.api->fn().wakeup(player.api->handle());
}

// mpv's shader list as text, "" for none. (libmpv 0.35 gives no text for a
// list emptied by "remove", only for one never filled.)
std::string shader_list(const embedded::Player& player) {
  const std::string text = testing::property_text(player, "glsl-shaders");
  return text == "<unreadable>" ? "" : text;
}

// mpv's shader list, polled until `done` holds for it (or 5 s pass).
std::string shaders_when(const embedded::Player& player, const std::function<bool(const std::string&)>& done) {
  std::string shaders;
  for (int i = 0; i < 200; ++i) {
    shaders = shader_list(player);
    if (done(shaders)) break;
    std::this_thread::sleep_for(25ms);
  }
  return shaders;
}

// The upscaling lines logged so far at `level`, gathered until there are
// `count` of them (or 5 s pass).
std::vector<std::string> upscale_lines(CapturedLog* log, base::LogLevel level, std::size_t count) {
  std::vector<std::string> lines;
  for (int i = 0; log && i < 200 && lines.size() < count; ++i) {
    for (std::string& line : log->take(level, kUpscaleLogTarget)) lines.push_back(std::move(line));
    if (lines.size() < count) std::this_thread::sleep_for(25ms);
  }
  return lines;
}

struct Playing {
  TimedRecorder recorder;
  std::unique_ptr<embedded::Player> player;

  Playing(const std::filesystem::path& shader, const char* fixture) {
    embedded::PlayerInputs inputs = testing::real_player_inputs(recorder.sink(), {{"pause", "yes"}});
    inputs.shader_path = shader.string();
    player = testing::start_real_player(std::move(inputs));
    if (player) load(fixture);
  }
  void load(const char* fixture) {
    const std::size_t from = recorder.events().size();
    testing::load_file(*player, rig::fixture_path(fixture));
    EXPECT_TRUE(recorder.wait_for("player-event", "restart", 30s, from)) << fixture;
  }
};

TEST(UpscaleOnLibmpv, TheSwitchAddsTheShaderOnceAndWritesItsFileOnce) {
  CapturedLog* log = CapturedLog::install();
  const rig::TempDir folder;
  const std::filesystem::path shader = folder.path() / "upscaling.glsl";
  Playing playing(shader, "h264_aac.mkv");
  ASSERT_TRUE(playing.player);
  embedded::Player& player = *playing.player;
  if (log) log->take();

  send_switches(player, true, false);
  EXPECT_EQ(shaders_when(player, [&](const std::string& s) { return s == shader.string(); }), shader.string());
  EXPECT_EQ(base::read_small_file(shader, 1 << 20), std::string(upscale_shader_text()));
  if (log) {
    EXPECT_EQ(upscale_lines(log, base::LogLevel::Info, 1), std::vector<std::string>{"upscaling shader"});
  }

  // Written once in a run: what lies there now stays.
  ASSERT_FALSE(base::write_file_atomically(shader, "// kept\n", base::kSharedFileMode));
  send_switches(player, false, false);
  EXPECT_EQ(shaders_when(player, [](const std::string& s) { return s.empty(); }), "");
  send_switches(player, true, false);
  EXPECT_EQ(shaders_when(player, [&](const std::string& s) { return s == shader.string(); }), shader.string());
  EXPECT_EQ(base::read_small_file(shader, 1 << 20), "// kept\n");
  if (log) {
    EXPECT_EQ(upscale_lines(log, base::LogLevel::Info, 2),
              (std::vector<std::string>{"upscaling off", "upscaling shader"}));
  }

  // Super resolution alone selects nothing: no command, no line.
  send_switches(player, false, true);
  EXPECT_EQ(shaders_when(player, [](const std::string& s) { return s.empty(); }), "");
  send_switches(player, false, false);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(shader_list(player), "");
  if (log) {
    EXPECT_EQ(upscale_lines(log, base::LogLevel::Info, 1), std::vector<std::string>{"upscaling off"});
  }
}

TEST(UpscaleOnLibmpv, AnHdrFileGoesWithoutTheShaderAndTheNextFileHasItAgain) {
  CapturedLog* log = CapturedLog::install();
  const rig::TempDir folder;
  const std::filesystem::path shader = folder.path() / "upscaling.glsl";
  Playing playing(shader, "h264_aac.mkv");
  ASSERT_TRUE(playing.player);
  embedded::Player& player = *playing.player;
  send_switches(player, true, false);
  ASSERT_EQ(shaders_when(player, [&](const std::string& s) { return s == shader.string(); }), shader.string());
  if (log) log->take();

  playing.load("hevc_main10_hdr10.mkv");
  EXPECT_EQ(testing::property_text(player, "video-params/gamma"), "pq");
  EXPECT_EQ(shaders_when(player, [](const std::string& s) { return s.empty(); }), "");
  if (log) {
    // The shader stays through the load until the colour is known.
    EXPECT_EQ(upscale_lines(log, base::LogLevel::Info, 2),
              (std::vector<std::string>{"no upscaling for this file: HDR", "upscaling off"}));
  }

  playing.load("h264_aac.mkv");
  EXPECT_EQ(shaders_when(player, [&](const std::string& s) { return s == shader.string(); }), shader.string());
}

TEST(UpscaleOnLibmpv, AShaderFileThatCannotBeWrittenIsNeverAppended) {
  CapturedLog* log = CapturedLog::install();
  const rig::TempDir folder;
  // Its folder is a file: no user, root included, can write there.
  const std::filesystem::path shader = folder.write("config", "") / "upscaling.glsl";
  Playing playing(shader, "h264_aac.mkv");
  ASSERT_TRUE(playing.player);
  embedded::Player& player = *playing.player;
  if (log) log->take();

  // Each attempt changes the switches from whatever the event thread saw last.
  for (const bool super_resolution : {false, true}) {
    SCOPED_TRACE(super_resolution);
    send_switches(player, true, super_resolution);
    if (log) {
      const std::vector<std::string> warnings = upscale_lines(log, base::LogLevel::Warn, 1);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0].rfind("upscaling shader: ", 0), 0u) << warnings[0];
    }
    EXPECT_EQ(shader_list(player), "");
  }
  EXPECT_FALSE(std::filesystem::exists(shader));
}

// A file that dropped most of its frames before upscaling was switched on
// does not count against the shader: the drops are counted from the switch,
// so the first check after it, with the file paused at its end, finds none.
// The null output is made to take 5 frames a second while the file plays a
// hundred times too fast, so most frames drop however fast the machine is.
TEST(UpscaleOnLibmpv, DropsBeforeTheSwitchDoNotCountAgainstTheShader) {
  CapturedLog* log = CapturedLog::install();
  const rig::TempDir folder;
  const std::filesystem::path shader = folder.path() / "upscaling.glsl";
  TimedRecorder recorder;
  embedded::PlayerInputs inputs = testing::real_player_inputs(recorder.sink(), {{"speed", "100"}});
  inputs.options.push_back({"vo-null-fps", "5"});
  inputs.fixed_properties.push_back({"keep-open", "yes"});
  inputs.shader_path = shader.string();
  std::unique_ptr<embedded::Player> player = testing::start_real_player(std::move(inputs));
  ASSERT_TRUE(player);
  testing::load_file(*player, rig::fixture_path("h264_aac.mkv"));
  ASSERT_TRUE(recorder.wait_for("player-event", "restart"));
  bool at_end = false;  // held there by keep-open
  for (int i = 0; i < 1200 && !(at_end = testing::property_text(*player, "eof-reached") == "yes"); ++i) {
    std::this_thread::sleep_for(25ms);
  }
  ASSERT_TRUE(at_end);
  const std::string drops = testing::property_text(*player, "frame-drop-count");
  ASSERT_GE(std::stoi(drops), 30) << "the file played without dropping enough frames to judge";
  if (log) log->take();

  send_switches(*player, true, false);
  ASSERT_EQ(shaders_when(*player, [&](const std::string& s) { return s == shader.string(); }), shader.string());
  // The check runs on the event thread's clock: let its interval pass, then
  // make the thread go round twice, so that a due check has surely run.
  std::this_thread::sleep_for(kDropCheckInterval + 500ms);
  for (const char* volume : {"50", "60"}) {
    const std::size_t from = recorder.events().size();
    ASSERT_FALSE(mpv::mpv_set_property(*player->api, "volume", volume));
    ASSERT_TRUE(recorder.wait_for("player-state", std::string("\"volume\":0.") + volume[0], 30s, from));
  }
  EXPECT_EQ(shader_list(*player), shader.string());
  if (log) {
    EXPECT_EQ(upscale_lines(log, base::LogLevel::Info, 1), std::vector<std::string>{"upscaling shader"});
  }
}

}  // namespace
}  // namespace palomerine::core::upscale
