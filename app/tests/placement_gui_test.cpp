// placement_gui_test.cpp: when the real window saves its placement: once,
// about 500 ms after a burst of resizes; at once on a close request, which
// also ends the run; and the next start opens as the window was.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "app/src/placement/placement.h"
#include "app/tests/shell_driver.h"
#include "base/src/owned.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using testing::ShellFixture;

// Counts "window.json" being put in place (the save renames a finished
// temporary file over it).
class SaveCounter {
 public:
  explicit SaveCounter(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_.get(), folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  int saves() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n <= 0) return saves_;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len && std::string(event->name) == "window.json") ++saves_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  base::UniqueFd fd_;
  int saves_ = 0;
};

TEST(PlacementWindow, ABurstOfResizesSavesOnceAfterItSettles) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  testing::pump_for(700ms);  // whatever mapping the window did has settled and saved
  SaveCounter counter(fixture.data_dir());
  const int before = counter.saves();

  // Two seconds of resizing, a change every 100 ms.
  auto last_change = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    if (i > 0) testing::pump_for(100ms);
    gtk_window_set_default_size(fixture.window(), 800 + 10 * i, 600 + 5 * i);
    last_change = std::chrono::steady_clock::now();
  }
  EXPECT_EQ(counter.saves(), before) << "saved while the size still changed";
  ASSERT_TRUE(testing::pump_until([&] { return counter.saves() > before; }, 3s));
  const auto waited = std::chrono::steady_clock::now() - last_change;
  EXPECT_GE(waited, 490ms);
  EXPECT_LE(waited, 1500ms);
  testing::pump_for(800ms);
  EXPECT_EQ(counter.saves(), before + 1);
  EXPECT_EQ(testing::read_file(fixture.data_dir() / "window.json"),
            R"({"width":990,"height":695,"position":null,"maximized":false,"pip":null})");
}

TEST(PlacementWindow, ACloseSavesAtOnceAndTheNextStartOpensSo) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  gtk_window_set_default_size(fixture.window(), 1000, 650);
  gtk_window_maximize(fixture.window());
  ASSERT_TRUE(testing::pump_until([&] { return gtk_window_is_maximized(fixture.window()); }));
  SaveCounter counter(fixture.data_dir());
  const int before = counter.saves();

  // The close request, as the window manager's close button sends it, while
  // the loop runs: the run ends, the file is written before the close returns.
  struct Close {
    GtkWindow* window;
    SaveCounter* counter;
    int saves_after_close = -1;
  } close{fixture.window(), &counter};
  g_timeout_add(50, [](gpointer data) -> gboolean {
    auto* c = static_cast<Close*>(data);
    gtk_window_close(c->window);
    c->saves_after_close = c->counter->saves();
    return G_SOURCE_REMOVE;
  }, &close);
  shell::run_shell_loop(fixture.run());
  EXPECT_EQ(close.saves_after_close, before + 1);
  EXPECT_EQ(testing::read_file(fixture.data_dir() / "window.json"),
            R"({"width":1000,"height":650,"position":null,"maximized":true,"pip":null})");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(fixture.window())));
  fixture.end();
  testing::pump_for(800ms);
  EXPECT_EQ(counter.saves(), before + 1);  // the pending save never ran

  ShellFixture next;
  std::filesystem::copy_file(fixture.data_dir() / "window.json", next.data_dir() / "window.json");
  ASSERT_TRUE(next.start());
  int width = 0, height = 0;
  gtk_window_get_default_size(next.window(), &width, &height);
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 650);
  EXPECT_TRUE(testing::pump_until([&] { return gtk_window_is_maximized(next.window()); }));
}

}  // namespace
}  // namespace palomerine::app
