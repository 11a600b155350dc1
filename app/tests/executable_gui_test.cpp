// executable_gui_test.cpp: the real palomerine-desktop, started as a user
// would start it (no options; its page from bin/web beside it): the window
// shows the page over the black video area, and closing the window ends the
// program with status 0, its placement saved.
#include <gtest/gtest.h>

#include <thread>

#include "app/tests/shell_driver.h"
#include "app/tests/x11_window.h"
#include "tests/rig/process.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kExecutable = std::filesystem::path(PALOMERINE_BINARY_DIR) / "bin" / "palomerine-desktop";

rig::CommandResult run(std::vector<std::string> args, std::chrono::milliseconds limit = 20s) {
  return rig::run_command(args, limit);
}

struct Pixel {
  int r = 0, g = 0, b = 0;
};

TEST(Executable, ShowsThePageOverTheVideoAreaAndClosesWithStatusZero) {
  SKIP_WITHOUT_DISPLAY();
  ASSERT_TRUE(std::filesystem::exists(kExecutable.parent_path() / "web" / "index.html")) << "build palomerine-desktop";
  testing::TempDir dir;
  const auto home = dir.path() / "home";
  const auto data = home / ".local/share/Palomerine Desktop";
  std::filesystem::create_directories(data);
  testing::write_file(data / "window.json", R"({"width":900,"height":560})");

  rig::CommandResult app;
  std::thread program([&] {
    app = run({"env", "-u", "XDG_DATA_HOME", "-u", "XDG_CONFIG_HOME", "-u", "PALOMERINE_WEB_DIR",
               "HOME=" + home.string(), kExecutable.string()},
              60s);
  });

  const std::string window = testing::app_window_id(true);
  ASSERT_NE(window, "");
  const auto [x, y, width, height] = testing::window_geometry(window);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 560);

  // The page loads and draws in its own time (a loaded machine takes
  // seconds): look until the page's panel shows, or give up after 30 s.
  const char* display = std::getenv("DISPLAY");
  std::string frame;
  auto pixel = [&](int px, int py) {
    const std::size_t at = (static_cast<std::size_t>(py) * 1280 + px) * 3;
    return Pixel{static_cast<unsigned char>(frame[at]), static_cast<unsigned char>(frame[at + 1]),
                 static_cast<unsigned char>(frame[at + 2])};
  };
  // The page's panel in the middle, blue; where the page draws nothing, the
  // video area's black shows through.
  Pixel panel{};
  for (const auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    const auto shot = run({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "1280x800", "-i", display,
                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_TRUE(shot.ok()) << shot.err;
    ASSERT_EQ(shot.out.size(), 1280u * 800u * 3u);
    frame = shot.out;
    panel = pixel(x + width / 2 - 200, y + height / 2);
    if (panel.b > 100) break;
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_LT(panel.r, 60);
  EXPECT_GT(panel.b, 100);
  const Pixel video = pixel(x + width / 2, y + 40);
  EXPECT_LT(video.r + video.g + video.b, 30) << video.r << "," << video.g << "," << video.b;

  // The window manager's close, as its close button sends it.
  run({"xdotool", "windowactivate", "--sync", window});
  run({"xdotool", "key", "alt+F4"});
  program.join();
  EXPECT_EQ(app.exit_code, 0) << app.err;
  EXPECT_EQ(testing::read_file(data / "window.json"),
            R"({"width":900,"height":560,"position":null,"maximized":false,"pip":null})");
}

}  // namespace
}  // namespace palomerine::app
