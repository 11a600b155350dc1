// placement_gui_test.cpp: when the real window saves its placement: once,
// no sooner than 500 ms after a burst of resizes; at once on a close request,
// which also ends the run; and the next start opens as the window was.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "app/src/placement/placement.h"
#include "app/src/placement/placement_handlers.h"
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

// The placement a save of `window` writes now, as window.json holds it.
std::string placement_now(GtkWindow* window) {
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  return R"({"width":)" + std::to_string(width) + R"(,"height":)" + std::to_string(height) +
         R"(,"position":null,"maximized":)" + (gtk_window_is_maximized(window) ? "true" : "false") +
         R"(,"pip":null})";
}

// The window's changes as its own signals tell them: the test's, and those
// that late answers of the window manager make (GTK takes the size the
// window is given for its size).
struct Changes {
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  int count = 0;
};

// The loop's pace is the machine's: under load a pause between two changes
// can outlast the settle time, and then a save in the middle of the burst is
// right. What holds however the loop is scheduled: no save comes sooner than
// the settle time after a change, each save holds the window's size of its
// moment, no two saves come without a change between them, and once the
// changes stop a save holds the final size.
TEST(PlacementWindow, ABurstOfResizesSavesOnceAfterItSettles) {
  SKIP_WITHOUT_DISPLAY();
  Changes changes;
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(fixture.window())) != FALSE; }));
  for (const char* signal : {"notify::default-width", "notify::default-height", "notify::maximized"}) {
    g_signal_connect_swapped(fixture.window(), signal, G_CALLBACK(+[](Changes* c) {
                               c->last = std::chrono::steady_clock::now();
                               ++c->count;
                             }),
                             &changes);
  }
  SaveCounter counter(fixture.data_dir());
  int counted = counter.saves();
  int changes_at_last_save = -1;
  // Turns the loop until `done`, checking each save when it shows: a save
  // is seen within the loop turn that made it.
  const auto turn_until = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return testing::pump_until(
        [&] {
          for (const int now = counter.saves(); counted < now; ++counted) {
            EXPECT_GE(std::chrono::steady_clock::now() - changes.last,
                      std::chrono::milliseconds(placement::kPlacementSaveDelayMs - 10))
                << "saved while the size still changed";
            EXPECT_EQ(testing::read_file(fixture.data_dir() / "window.json"), placement_now(fixture.window()));
            EXPECT_NE(changes.count, changes_at_last_save) << "saved twice without a change";
            changes_at_last_save = changes.count;
          }
          return done();
        },
        limit);
  };

  // Two seconds of resizing, a change every 100 ms.
  for (int i = 0; i < 20; ++i) {
    if (i > 0) turn_until([] { return false; }, 100ms);
    gtk_window_set_default_size(fixture.window(), 800 + 10 * i, 600 + 5 * i);
  }
  // Settled: saved after the last change, and no change since for three
  // times the settle time (a second save, were there one, would have come).
  const auto settle = 3 * std::chrono::milliseconds(placement::kPlacementSaveDelayMs);
  EXPECT_TRUE(turn_until(
      [&] { return changes_at_last_save == changes.count && std::chrono::steady_clock::now() - changes.last > settle; },
      30s))
      << "no save after the burst";
  EXPECT_EQ(testing::read_file(fixture.data_dir() / "window.json"), placement_now(fixture.window()));
  g_signal_handlers_disconnect_by_data(fixture.window(), &changes);
}

TEST(PlacementWindow, ACloseSavesAtOnceAndTheNextStartOpensSo) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  gtk_window_set_default_size(fixture.window(), 900, 600);
  gtk_window_maximize(fixture.window());
  ASSERT_TRUE(testing::pump_until([&] { return gtk_window_is_maximized(fixture.window()); }));
  SaveCounter counter(fixture.data_dir());

  // The close request, as the window manager's close button sends it, while
  // the loop runs: the run ends, the file is written before the close
  // returns. A change just before it arms a delayed save, which the close
  // drops. Whatever saves the maximizing made before are not this close's.
  struct Close {
    GtkWindow* window;
    SaveCounter* counter;
    int saves_before_close = -1;
    int saves_after_close = -1;
  } close{fixture.window(), &counter};
  g_timeout_add(50, [](gpointer data) -> gboolean {
    auto* c = static_cast<Close*>(data);
    gtk_window_set_default_size(c->window, 1000, 650);
    c->saves_before_close = c->counter->saves();
    gtk_window_close(c->window);
    c->saves_after_close = c->counter->saves();
    return G_SOURCE_REMOVE;
  }, &close);
  shell::run_shell_loop(fixture.run());
  EXPECT_EQ(close.saves_after_close - close.saves_before_close, 1);
  EXPECT_EQ(testing::read_file(fixture.data_dir() / "window.json"),
            R"({"width":1000,"height":650,"position":null,"maximized":true,"pip":null})");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(fixture.window())));
  fixture.end();
  // The dropped save would have come within the settle time.
  testing::pump_for(2 * std::chrono::milliseconds(placement::kPlacementSaveDelayMs));
  EXPECT_EQ(counter.saves(), close.saves_after_close) << "the dropped save ran";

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
