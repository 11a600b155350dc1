// commands_gui_test.cpp: shell commands against the real window: scripts in
// the page, answers evaluated at once, deep links held until the page is
// ready, the window's fullscreen, maximized and minimized states, and the
// orderly close.
#include <gtest/gtest.h>

#include "app/src/shell/main_task.h"
#include "app/src/shell/shell_commands.h"
#include "app/tests/shell_driver.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using shell::ShellCommand;
using testing::ShellFixture;

void run(ShellFixture& fixture, ShellCommand command) {
  shell::run_shell_command(fixture.shell_ref(), std::move(command));
}

// The page's events but those that come in on their own time: the player's,
// and the downloads' state, which their service tells once as it starts
// (after the page has loaded or before, as its thread comes to it).
std::string events(ShellFixture& fixture) {
  return fixture.call(
      "return window.__events.filter((e) => !String(e.type).startsWith('player-') && e.type !== 'download-state')");
}

std::string player_states(ShellFixture& fixture) {
  return fixture.call("return window.__events.filter((e) => e.type === 'player-state').map((e) => Object.keys(e)[1])");
}

// Waits until the page's event list reads `expected`.
bool events_become(ShellFixture& fixture, const std::string& expected) {
  return testing::pump_until([&] { return events(fixture) == expected; }, 20s);
}

TEST(Commands, ScriptsAndAnswersReachThePageInOrder) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  run(fixture, ShellCommand::EvalScript{"window.__x = 6 * 7"});
  EXPECT_EQ(fixture.call("return window.__x"), "42");
  run(fixture, ShellCommand::EvalScript{""});  // an empty script is harmless
  run(fixture, ShellCommand::EvalScript{"throw new Error('page fault')"});  // so is a failing one

  // An answer is evaluated while its command runs, ahead of later tasks.
  shell::post_shell_command(ShellCommand::EvalScript{"window.__events.push('first')"});
  shell::post_shell_command(ShellCommand::WindowState{});
  shell::post_shell_command(ShellCommand::Sync{});
  shell::post_shell_command(ShellCommand::EvalScript{"window.__events.push('last')"});
  EXPECT_TRUE(events_become(
      fixture, R"(["first",{"type":"window-state","maximized":false},{"type":"fullscreen","value":false},"last"])"))
      << events(fixture);
  // The page's player-sync also asks the idle player for its state, which
  // follows from its thread.
  testing::pump_for(300ms);
  fixture.call("window.__events.length = 0; window.ipc.postMessage(JSON.stringify({type: 'player-sync'})); return 0");
  EXPECT_TRUE(testing::pump_until([&] { return player_states(fixture).find(R"("idle")") != std::string::npos; }, 20s))
      << player_states(fixture);
  // Commands with nothing to do on this platform.
  run(fixture, ShellCommand::Pip{true});
  run(fixture, ShellCommand::WindowButtons{true});
}

TEST(Commands, DeepLinksWaitUntilThePageIsReady) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  shell::ShellConfig config = fixture.config();
  config.start_link = "palomerine://open/start";  // posted before the window shows
  ASSERT_TRUE(fixture.start(std::move(config)));
  shell::post_shell_command(ShellCommand::Link{"palomerine://open/second"});
  testing::pump_for(300ms);
  EXPECT_EQ(events(fixture), "[]");

  run(fixture, ShellCommand::LinksReady{});
  EXPECT_TRUE(events_become(fixture, R"([{"type":"link","url":"palomerine://open/start"},)"
                                     R"({"type":"link","url":"palomerine://open/second"}])")) << events(fixture);
  run(fixture, ShellCommand::LinksReady{});  // nothing waits any more
  run(fixture, ShellCommand::Link{"palomerine://open/third"});
  EXPECT_TRUE(events_become(fixture, R"([{"type":"link","url":"palomerine://open/start"},)"
                                     R"({"type":"link","url":"palomerine://open/second"},)"
                                     R"({"type":"link","url":"palomerine://open/third"}])")) << events(fixture);
}

TEST(Commands, APageThatNeverGetsReadyHoldsTheNewestLinksOnly) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  fixture.shell().links_ready = false;
  for (std::size_t i = 0; i < shell::kMaxPendingLinks + 6; ++i) run(fixture, ShellCommand::Link{std::to_string(i)});
  ASSERT_EQ(fixture.shell().pending_links.size(), shell::kMaxPendingLinks);
  EXPECT_EQ(fixture.shell().pending_links.front(), "6");
  EXPECT_EQ(fixture.shell().pending_links.back(), std::to_string(shell::kMaxPendingLinks + 5));
}

TEST(Commands, FullscreenMaximizeAndMinimize) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  GtkWindow* window = fixture.window();
  auto settles = [&](auto state) { return testing::pump_until([&] { return state(); }, 20s); };

  run(fixture, ShellCommand::Fullscreen{true});
  EXPECT_TRUE(settles([&] { return gtk_window_is_fullscreen(window); }));
  run(fixture, ShellCommand::Fullscreen{true});  // the same value is applied again
  testing::pump_for(200ms);
  EXPECT_TRUE(gtk_window_is_fullscreen(window));
  run(fixture, ShellCommand::Fullscreen{});  // no value: toggle
  EXPECT_TRUE(settles([&] { return !gtk_window_is_fullscreen(window); }));
  run(fixture, ShellCommand::Sync{});
  // The window tells the page of each change, then Sync answers with the state.
  EXPECT_TRUE(events_become(
      fixture,
      R"([{"type":"fullscreen","value":true},{"type":"fullscreen","value":false},{"type":"fullscreen","value":false}])"))
      << events(fixture);

  run(fixture, ShellCommand::WindowMaximize{});
  EXPECT_TRUE(settles([&] { return gtk_window_is_maximized(window); }));
  run(fixture, ShellCommand::WindowMaximize{});
  EXPECT_TRUE(settles([&] { return !gtk_window_is_maximized(window); }));

  run(fixture, ShellCommand::Minimize{});
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  EXPECT_TRUE(settles([&] {
    return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
  }));
}

TEST(Commands, CloseQuitsTheLoopAndMayComeTwice) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  shell::post_shell_command(ShellCommand::Close{});
  shell::post_shell_command(ShellCommand::Close{});
  shell::run_shell_loop(fixture.run());  // returns: the loop was quit
  EXPECT_FALSE(g_main_loop_is_running(fixture.shell().main_loop.get()));
  run(fixture, ShellCommand::Close{});
  // Without a remembered press, moves and resizes do nothing.
  run(fixture, ShellCommand::WindowDrag{});
  run(fixture, ShellCommand::WindowResize{shell::WindowEdge::NorthEast});
}

}  // namespace
}  // namespace palomerine::app
