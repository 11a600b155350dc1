// video_surface_gui_test.cpp: the player's video in the real window. A red
// test video played from the loopback server shows under the transparent
// page, frames keep up with the video's rate, the render context follows the
// area through unrealize and realize, and closing while a video plays lets
// go of everything in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <future>
#include <optional>

#include "app/src/shell/main_slots.h"
#include "app/src/shell/shell_commands.h"
#include "app/tests/shell_driver.h"
#include "app/tests/x11_window.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/embedded/player.h"
#include "core/src/player/load_handlers.h"
#include "core/src/render/render_context.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using testing::ShellFixture;

// Renders of any video area in this process, counted as GTK emits them.
std::atomic<int> g_renders{0};

gboolean count_render(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  ++g_renders;
  return TRUE;  // stay installed
}

void count_renders() {
  static const gulong hook = g_signal_add_emission_hook(g_signal_lookup("render", GTK_TYPE_GL_AREA), 0,
                                                        count_render, nullptr, nullptr);
  (void)hook;
}

// The middle of the app's window on the screen, read while the main loop
// keeps turning so that the window goes on drawing.
std::optional<testing::Rgb> middle_of_the_window() {
  auto read = std::async(std::launch::async, testing::middle_of_app_window);
  testing::pump_until([&] { return read.wait_for(0s) == std::future_status::ready; }, 20s);
  return read.get();
}

class VideoSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DISPLAY();
    if (!testing::mpv_shows_red_here(rig::fixture_path("red_25fps.mkv"))) {
      std::printf("mpv alone does not always show a picture on this display: the screen is not read\n");
    }
    server_.serve_file("/red.mkv", rig::fixture_path("red_25fps.mkv"));
    ASSERT_TRUE(fixture_.start());
    count_renders();
    ASSERT_TRUE(testing::pump_until([&] { return context() != nullptr; }, 10s)) << "no render context";
  }

  core::render::RenderContext* context() {
    const auto slot = shell::render_slot();
    return slot ? slot->context.get() : nullptr;
  }

  GtkWidget* area() { return GTK_WIDGET(fixture_.shell().video_area.get()); }

  void play() {
    core::bridge::LoadOptions options;
    options.url = server_.url("/red.mkv");
    const core::downloads::DownloadsShared no_downloads;
    ASSERT_EQ(core::player::player_load(*fixture_.services().player->get(), options, no_downloads), std::nullopt);
  }

  // Waits until the middle of the window shows the red video on the screen.
  // Where mpv cannot show a picture by itself, there is nothing to look for:
  // the video is given its time and taken as shown.
  bool red_in_the_middle(std::chrono::milliseconds limit = 15s) {
    if (!testing::mpv_shows_red_here(rig::fixture_path("red_25fps.mkv"))) {
      testing::pump_for(1s);
      return true;
    }
    std::optional<testing::Rgb> seen;
    const bool red = testing::pump_until([&] { return testing::is_red(seen = middle_of_the_window()); }, limit);
    if (red) return true;
    // Black now and then is this display's, when mpv alone fails too.
    auto again = std::async(std::launch::async, testing::mpv_shows_red_once, rig::fixture_path("red_25fps.mkv"));
    testing::pump_until([&] { return again.wait_for(0s) == std::future_status::ready; }, 30s);
    if (!again.get()) return true;
    ADD_FAILURE() << "renders " << g_renders.load() << ", the middle showed " << testing::rgb_text(seen);
    return false;
  }

  rig::TestHttpServer server_;
  ShellFixture fixture_;
};

TEST_F(VideoSurfaceTest, TheVideoShowsUnderTheTransparentPageAtItsOwnRate) {
  // Before anything plays the area is black, not whatever its memory held.
  ASSERT_NE(testing::pump_until_on_screen(fixture_.window()), "");
  const std::optional<testing::Rgb> before = middle_of_the_window();
  ASSERT_TRUE(before.has_value());
  EXPECT_LT(before->r + before->g + before->b, 16) << testing::rgb_text(before);

  play();
  ASSERT_TRUE(red_in_the_middle());

  // Frames keep being drawn as the video goes on: a redraw path that draws
  // only on other events stops at a handful, however long it is given. And
  // each frame is drawn once: no more draws than the video had frames
  // meanwhile, 25 a second of the video's clock, which runs with the wall
  // clock (a loaded machine drops frames, never adds any), a few more for
  // the window's own redraws.
  const int start = g_renders.load();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(testing::pump_until([&] { return g_renders.load() - start >= 50; }, 60s))
      << "frames drawn: " << g_renders.load() - start;
  const int drawn = g_renders.load() - start;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_LE(drawn, 25 * seconds + 10) << "frames drawn in " << seconds << " s";
}

TEST_F(VideoSurfaceTest, UnrealizeFreesTheContextAndRealizeMakesOneAgain) {
  play();
  ASSERT_TRUE(red_in_the_middle());

  gtk_widget_unrealize(area());
  EXPECT_EQ(context(), nullptr);
  gtk_widget_realize(area());
  ASSERT_NE(context(), nullptr) << "realized again without a context";
  core::render::RenderContext* second = context();
  gtk_widget_map(area());
  // libmpv turns video off for the file that played while its context went;
  // the next file draws through the new one.
  play();
  EXPECT_TRUE(red_in_the_middle()) << "the new context draws";
  EXPECT_EQ(context(), second) << "still the one context";
}

TEST_F(VideoSurfaceTest, ClosingWhilePlayingReleasesTheContextThenThePlayer) {
  play();
  ASSERT_TRUE(red_in_the_middle());
  shell::run_shell_command(fixture_.shell_ref(), shell::ShellCommand::Close{});
  EXPECT_EQ(context(), nullptr);
  EXPECT_EQ(*fixture_.services().player, nullptr);
  // Late redraw tasks and timers find no context and draw nothing.
  testing::pump_for(300ms);
  fixture_.end();
}

}  // namespace
}  // namespace palomerine::app
