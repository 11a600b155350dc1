// video_surface_gui_test.cpp: the player's video in the real window. A red
// test video played from the loopback server shows under the transparent
// page, frames keep up with the video's rate, the render context follows the
// area through unrealize and realize, and closing while a video plays lets
// go of everything in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/src/shell/main_slots.h"
#include "app/src/shell/shell_commands.h"
#include "app/tests/shell_driver.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/player.h"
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
  g_type_class_unref(g_type_class_ref(GTK_TYPE_GL_AREA));  // its signals exist once its class does
  static const gulong hook = g_signal_add_emission_hook(g_signal_lookup("render", GTK_TYPE_GL_AREA), 0,
                                                        count_render, nullptr, nullptr);
  (void)hook;
}

struct Rgba {
  int r = -1, g = -1, b = -1, a = -1;
};

// What the window shows at (x, y) of its own coordinates: the whole widget
// tree drawn by the window's renderer, the page over the video.
Rgba window_pixel(GtkWidget* window, int x, int y) {
  const int width = gtk_widget_get_width(window);
  const int height = gtk_widget_get_height(window);
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  GdkPaintable* paintable = gtk_widget_paintable_new(window);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  g_object_unref(paintable);
  if (!node) return {};
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
  gsk_render_node_unref(node);
  const int tw = gdk_texture_get_width(texture);
  const int th = gdk_texture_get_height(texture);
  std::vector<guchar> data(static_cast<std::size_t>(tw) * th * 4);
  gdk_texture_download(texture, data.data(), static_cast<gsize>(tw) * 4);  // B, G, R, A in memory
  g_object_unref(texture);
  const std::size_t at = (static_cast<std::size_t>(y) * tw + x) * 4;
  return {data[at + 2], data[at + 1], data[at], data[at + 3]};
}

bool is_red(const Rgba& p) { return p.r > 200 && p.g < 60 && p.b < 60; }

class VideoSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DISPLAY();
    count_renders();
    server_.serve_file("/red.mkv", rig::fixture_path("red_25fps.mkv"));
    ASSERT_TRUE(fixture_.start());
    ASSERT_TRUE(testing::pump_until([&] { return context() != nullptr; }, 10s)) << "no render context";
  }

  core::render::RenderContext* context() {
    const auto slot = shell::render_slot();
    return slot ? slot->context.get() : nullptr;
  }

  GtkWidget* window() { return GTK_WIDGET(fixture_.window()); }
  GtkWidget* area() { return GTK_WIDGET(fixture_.shell().video_area.get()); }

  void play() {
    core::bridge::LoadOptions options;
    options.url = server_.url("/red.mkv");
    const core::downloads::DownloadsShared no_downloads;
    ASSERT_EQ(core::player::player_load(*fixture_.shell().player->get(), options, no_downloads), std::nullopt);
  }

  // Waits until the middle of the window shows the red video.
  bool red_in_the_middle(std::chrono::milliseconds limit = 15s) {
    Rgba seen;
    const bool red = testing::pump_until(
        [&] {
          testing::pump_for(100ms);  // drawing the window is slow without a GPU; let the video run
          seen = window_pixel(window(), gtk_widget_get_width(window()) / 2, gtk_widget_get_height(window()) / 2);
          return is_red(seen);
        },
        limit);
    if (!red) ADD_FAILURE() << "renders " << g_renders.load() << " middle pixel " << seen.r << "," << seen.g << "," << seen.b << "," << seen.a;
    return red;
  }

  rig::TestHttpServer server_;
  ShellFixture fixture_;
};

TEST_F(VideoSurfaceTest, TheVideoShowsUnderTheTransparentPageAtItsOwnRate) {
  // Before anything plays the area is black, not whatever its memory held.
  testing::pump_for(200ms);
  const Rgba before = window_pixel(window(), gtk_widget_get_width(window()) / 2, gtk_widget_get_height(window()) / 2);
  EXPECT_EQ(before.r + before.g + before.b, 0) << before.r << "," << before.g << "," << before.b;

  play();
  ASSERT_TRUE(red_in_the_middle());

  // A 25 fps video over two seconds: about fifty frames, each drawn once.
  // Slack for a loaded machine, but a redraw path that waits a refresh too
  // long, or draws only on other events, falls far below.
  const int start = g_renders.load();
  testing::pump_for(2s);
  const int drawn = g_renders.load() - start;
  EXPECT_GE(drawn, 40) << "frames drawn in 2 s";
  EXPECT_LE(drawn, 200) << "frames drawn in 2 s";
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
  EXPECT_EQ(*fixture_.shell().player, nullptr);
  // Late redraw tasks and timers find no context and draw nothing.
  testing::pump_for(300ms);
  fixture_.end();
}

}  // namespace
}  // namespace palomerine::app
