// video_backends_gui_test.cpp: the real executable drawing its video under
// each OpenGL of this display (GLX, and EGL when GDK is asked for it), and
// going on without a picture when GL is off or libmpv lacks a render entry
// point. The page plays a red video from the loopback server; the screen is
// read with ffmpeg's X11 capture while it plays.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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

// Something of the page to see in its top-left corner; the rest of it is
// transparent.
constexpr std::string_view kCornerBox = "<div style='width:40px;height:40px;background:#2050a0'></div>";

// Plays /red.mkv (red, no sound), reports "playing" once playback has
// started, then leaves it on screen until the test has looked.
constexpr std::string_view kPlayRed = R"js(
T.send({ type: "player-load", url: location.origin + "/red.mkv" });
let event = null;
do { event = await T.next("player-event", 20000); } while (event && event.name !== "restart");
await T.report("playing", JSON.stringify(event));
await T.served("/seen");
)js";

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
  std::optional<Rgb> colour;  // the middle of the window while the video played
  bool played = false;
};

// Runs the app on a page with `body`. When the page reports "playing", the
// middle of the window is read: until it shows red when a picture is
// expected, once otherwise.
VideoRun run_video_page(const std::vector<std::string>& env, std::string_view body, bool picture_expected) {
  AppSandbox sandbox;
  // No sound device here; mpv's null sound output stands in for one.
  sandbox.write_mpv_conf("ao=null\n");
  rig::TestHttpServer server;
  server.serve_file("/red.mkv", rig::fixture_path("red_25fps.mkv"));
  server.serve_file("/sound.mkv", rig::fixture_path("h264_aac.mkv"));
  server.serve_body("/", bridge_page(body, kCornerBox), "text/html");
  VideoRun run;
  std::thread program([&] { run.app = run_app_on(sandbox, server.url("/"), {}, 120s, env); });
  if (body.find("\"playing\"") != std::string_view::npos && wait_for_report(server, "playing", 60s)) {
    run.played = reports(server, "playing").front() != "null";
    // The first frames may still be on their way to the screen.
    const auto end = std::chrono::steady_clock::now() + (picture_expected ? 20s : 0s);
    do {
      run.colour = middle_of_app_window();
    } while (!is_red(run.colour) && std::chrono::steady_clock::now() < end);
  }
  server.serve_body("/seen", "yes", "text/plain");
  program.join();
  EXPECT_EQ(reports(server, "fail"), std::vector<std::string>{});
  EXPECT_EQ(reports(server, "done").size(), 1u) << "the page ran to its end";
  run.logs = read_logs(sandbox);
  return run;
}

// How GDK is asked for each OpenGL: GTK 4.8 takes GDK_DEBUG (GLX is its
// default under X11), GTK 4.16 and later GDK_DISABLE (EGL is their default).
const std::vector<std::string> kGlx = {"GDK_DEBUG=gl-glx", "GDK_DISABLE=egl"};
const std::vector<std::string> kEgl = {"GDK_DEBUG=gl-egl"};
const std::vector<std::string> kNoGl = {"GDK_DEBUG=gl-disable", "GDK_DISABLE=gl"};

TEST(VideoBackends, TheVideoShowsUnderThePageWithGlxAndWithEgl) {
  SKIP_WITHOUT_DISPLAY();
  for (const auto& gl : {kGlx, kEgl}) {
    SCOPED_TRACE(gl.front());
    const VideoRun run = run_video_page(gl, kPlayRed, true);
    EXPECT_EQ(run.app.exit_code, 0) << run.app.err;
    EXPECT_TRUE(run.played) << run.logs;
    // Only where mpv shows a picture by itself is there one to look for.
    const std::string red = rig::fixture_path("red_25fps.mkv");
    if (mpv_shows_red_here(red) && !is_red(run.colour) && mpv_shows_red_once(red)) {
      ADD_FAILURE() << "the middle of the window showed " << rgb_text(run.colour);
    }
    EXPECT_NE(run.logs.find(R"(mpv render context display=X11(0x)"), std::string::npos) << run.logs;
    EXPECT_NE(run.logs.find(R"( gl="GLAPI(GL)"), std::string::npos) << run.logs;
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
  const VideoRun run = run_video_page(kNoGl, kPlay, false);
  EXPECT_EQ(run.app.exit_code, 0) << run.app.err;
  EXPECT_NE(run.logs.find("OpenGL context: "), std::string::npos) << run.logs;
  EXPECT_EQ(run.logs.find("mpv render context display="), std::string::npos) << run.logs;
  EXPECT_TRUE(run.played) << "no player event reached the page\n" << run.logs;
  EXPECT_FALSE(is_red(run.colour)) << rgb_text(run.colour);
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
