// video_backends_gui_test.cpp: the real executable drawing its video under
// each OpenGL of this display (GLX, and EGL when GDK is asked for it), and
// going on without a picture when GL is off or libmpv lacks a render entry
// point. The page plays a red video from the loopback server; the screen is
// read with ffmpeg's X11 capture while it plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/page_bridge.h"
#include "app/tests/shell_driver.h"
#include "app/tests/x11_window.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// Plays /red.mkv (red, no sound), reports "playing" once playback has
// started, then leaves it on screen for a while.
constexpr std::string_view kPlayRed = R"js(
T.send({ type: "player-load", url: location.origin + "/red.mkv" });
let event = null;
do { event = await T.next("player-event", 20000); } while (event && event.name !== "restart");
await T.report("playing", JSON.stringify(event));
await T.sleep(5000);
)js";

// The colour in the middle of the app's window on the screen, as "r,g,b";
// what went wrong, in parentheses, when it cannot be read.
std::string middle_of_the_window() {
  const std::string window = app_window_id();
  if (window.empty()) return "(no window)";
  const WindowGeometry geometry = window_geometry(window);
  const int x = geometry.x + geometry.width / 2;
  const int y = geometry.y + geometry.height / 2;
  const char* display = std::getenv("DISPLAY");
  const auto grab = rig::run_command({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "x11grab",
                                      "-draw_mouse", "0", "-video_size", "1x1", "-i",
                                      std::string(display ? display : ":0") + "+" + std::to_string(x) + "," +
                                          std::to_string(y),
                                      "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                     10s);
  if (!grab.ok() || grab.out.size() != 3) {
    return "(grab at " + std::to_string(x) + "," + std::to_string(y) + ": " + grab.err + ")";
  }
  const auto byte = [&](int i) { return std::to_string(static_cast<unsigned char>(grab.out[i])); };
  return byte(0) + "," + byte(1) + "," + byte(2);
}

bool is_red(const std::string& rgb) {
  int r = 0, g = 0, b = 0;
  return std::sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b) == 3 && r > 200 && g < 60 && b < 60;
}

std::string read_logs(const AppSandbox& sandbox) {
  std::string text;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.data_dir() / "logs", error)) {
    text += read_file(entry.path());
  }
  return text;
}

struct VideoRun {
  rig::CommandResult app;
  std::string logs;
  std::string colour;  // the middle of the window while the video played
  bool played = false;
};

// Runs the app on a page with `body`. When the page reports "playing", the
// middle of the window is read: until it shows red when a picture is
// expected, once otherwise.
VideoRun run_video_page(const std::vector<std::string>& env, std::string_view body, bool picture_expected) {
  AppSandbox sandbox;
  // No sound device here; mpv's null sound output stands in for one.
  std::filesystem::create_directories(sandbox.config_dir() / "mpv");
  write_file(sandbox.config_dir() / "mpv" / "mpv.conf", "ao=null\n");
  rig::TestHttpServer server;
  server.serve_file("/red.mkv", rig::fixture_path("red_25fps.mkv"));
  server.serve_file("/sound.mkv", rig::fixture_path("h264_aac.mkv"));
  server.serve_body("/", bridge_page(body), "text/html");
  VideoRun run;
  std::thread program([&] { run.app = run_app_on(sandbox, server.url("/"), {}, 90s, env); });
  if (body.find("\"playing\"") != std::string_view::npos && wait_for_report(server, "playing", 60s)) {
    run.played = reports(server, "playing").front() != "null";
    // The first frames may still be on their way to the screen.
    const int attempts = picture_expected ? 20 : 1;
    for (int attempt = 0; attempt < attempts && !is_red(run.colour); ++attempt) {
      run.colour = middle_of_the_window();
      if (!is_red(run.colour)) std::this_thread::sleep_for(150ms);
    }
  }
  program.join();
  EXPECT_EQ(reports(server, "fail"), std::vector<std::string>{});
  EXPECT_EQ(reports(server, "done").size(), 1u) << "the page ran to its end";
  run.logs = read_logs(sandbox);
  return run;
}

TEST(VideoBackends, TheVideoShowsUnderThePageWithGlxAndWithEgl) {
  SKIP_WITHOUT_DISPLAY();
  for (const char* gl : {"", "gl-egl"}) {
    SCOPED_TRACE(std::string("GDK_DEBUG=") + gl);
    const VideoRun run = run_video_page({std::string("GDK_DEBUG=") + gl}, kPlayRed, true);
    EXPECT_EQ(run.app.exit_code, 0) << run.app.err;
    EXPECT_TRUE(run.played) << run.logs;
    EXPECT_TRUE(is_red(run.colour)) << "the middle of the window showed " << run.colour;
    EXPECT_NE(run.logs.find(R"(mpv render context display=X11(0x)"), std::string::npos) << run.logs;
    EXPECT_NE(run.logs.find(R"( gl="GLAPI(GL) )"), std::string::npos) << run.logs;
    // Errors of our own; libmpv logs its failed hardware-decoding probes.
    EXPECT_EQ(run.logs.find("ERROR app:"), std::string::npos) << run.logs;
  }
}

TEST(VideoBackends, WithoutGlThePlayerGoesOnWithoutAPicture) {
  SKIP_WITHOUT_DISPLAY();
  // libmpv has no video output then; how far a file gets depends on its
  // release (0.35 ends it), but its events reach the page and the app goes on.
  constexpr std::string_view kPlay = R"js(
T.send({ type: "player-load", url: location.origin + "/sound.mkv" });
await T.report("playing", JSON.stringify(await T.next("player-event", 20000)));
)js";
  const VideoRun run = run_video_page({"GDK_DEBUG=gl-disable"}, kPlay, false);
  EXPECT_EQ(run.app.exit_code, 0) << run.app.err;
  EXPECT_NE(run.logs.find("OpenGL context: "), std::string::npos) << run.logs;
  EXPECT_EQ(run.logs.find("mpv render context display="), std::string::npos) << run.logs;
  EXPECT_TRUE(run.played) << "no player event reached the page\n" << run.logs;
  EXPECT_FALSE(is_red(run.colour)) << run.colour;
}

TEST(VideoBackends, ALibmpvWithoutARenderEntryPointLeavesTheAreaEmpty) {
  SKIP_WITHOUT_DISPLAY();
  const std::string fake = std::string(PALOMERINE_FAKE_MPV_DIR) + "/fake_mpv_no_mpv_render_context_render.so";
  const VideoRun run = run_video_page({"PALOMERINE_LIBMPV=" + fake}, "await T.sleep(500);", false);
  EXPECT_EQ(run.app.exit_code, 0) << run.app.err;
  EXPECT_NE(run.logs.find("libmpv is missing mpv_render_context_render: dlsym failed"), std::string::npos)
      << run.logs;
}

}  // namespace
}  // namespace palomerine::app::testing
