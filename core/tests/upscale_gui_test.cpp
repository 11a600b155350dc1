// upscale_gui_test.cpp: the upscaling shader in mpv's GPU renderer (software
// OpenGL on the private display), with the window three times the video's
// height: every pass compiles and runs.
#include <thread>

#include <gtest/gtest.h>

#include "core/tests/player_events_support.h"
#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::upscale {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::TimedRecorder;

TEST(UpscaleOnGpu, EveryPassOfTheShaderRunsAndMpvReportsNoError) {
  CapturedLog* log = CapturedLog::install();
  const rig::TempDir folder;
  TimedRecorder recorder;
  // libmpv opens its own window here; 640x360 video in a 1920x1080 window.
  embedded::PlayerInputs inputs = testing::real_player_inputs(
      recorder.sink(), {{"vo", "gpu"}, {"gpu-context", "x11egl"}, {"gpu-sw", "yes"}, {"geometry", "1920x1080"},
                        {"keep-open", "yes"}});
  inputs.shader_path = (folder.path() / "upscaling.glsl").string();
  std::unique_ptr<embedded::Player> player = testing::start_real_player(std::move(inputs));
  ASSERT_TRUE(player);
  player->settings->upscaling = true;
  player->api->fn().wakeup(player->api->handle());
  testing::load_file(*player, rig::fixture_path("h264_aac.mkv"));
  ASSERT_TRUE(recorder.wait_for("player-event", "restart"));

  // The passes of the frames drawn so far, as mpv lists them.
  std::string passes;
  for (int i = 0; i < 400 && passes.find("user shader: upscale (") == std::string::npos; ++i) {
    std::this_thread::sleep_for(25ms);
    passes = testing::property_text(*player, "vo-passes");
  }
  for (const char* pass : {"upscale layer 0", "upscale layer 1", "upscale layer 2", "upscale layer 3",
                           "upscale range", "upscale ("}) {
    EXPECT_NE(passes.find(std::string("user shader: ") + pass), std::string::npos) << pass << " in " << passes;
  }
  if (log) {
    // A shader that does not compile is an error of mpv's renderer ("[vo/gpu...]";
    // the decoders' complaints about missing hardware are not its business).
    for (const rig::LogRecord& record : log->take()) {
      const bool renderer_error = record.target == "mpv" && record.level == base::LogLevel::Error &&
                                  record.message.rfind("[vo/", 0) == 0;
      EXPECT_FALSE(renderer_error) << record.message;
    }
  }
}

}  // namespace
}  // namespace palomerine::core::upscale
