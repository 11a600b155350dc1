// quit_signal_gui_test.cpp: the real executable ended by a signal while it
// plays, as a logout or a terminal ends it: it closes the way the user's
// close does and exits with status 0, with its placement saved. A signal
// while the window is still starting ends the run the same way.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/page_bridge.h"
#include "app/tests/shell_driver.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// Plays, maximizes the window (its placement save then waits out its delay)
// and waits to be ended.
constexpr std::string_view kPlayThenWait = R"js(
let event = null;
T.send({ type: "player-load", url: location.origin + "/red.mkv" });
do { event = await T.next("player-event", 20000); } while (event && event.name !== "restart");
const maximized = T.next("window-state");
T.send({ type: "window-maximize" });
T.send({ type: "window-state" });
await maximized;
await T.report("playing", JSON.stringify(event));
await T.sleep(60000);
)js";

TEST(QuitSignals, EachClosesTheWindowAsTheUserWouldAndExitsWithZero) {
  SKIP_WITHOUT_DISPLAY();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    AppSandbox sandbox;
    sandbox.write_mpv_conf("ao=null\n");
    rig::TestHttpServer server;
    server.serve_file("/red.mkv", rig::fixture_path("red_25fps.mkv"));
    server.serve_body("/", bridge_page(kPlayThenWait), "text/html");
    const std::filesystem::path pid_file = sandbox.root() / "app.pid";

    rig::CommandResult app;
    std::thread program([&] { app = run_app_noting_pid(sandbox, {"--web", server.url("/")}, pid_file); });
    const bool playing = wait_for_report(server, "playing", 60s);
    const pid_t pid = noted_pid(pid_file);
    if (pid > 0) ::kill(pid, signal);
    program.join();
    ASSERT_TRUE(playing) << app.err;
    EXPECT_EQ(app.exit_code, 0) << app.err;
    EXPECT_TRUE(reports(server, "done").empty()) << "the page was still waiting";
    const std::string log = read_log(sandbox.data_dir());
    EXPECT_NE(log.find("closing"), std::string::npos) << log;
    // The maximized window, saved at the close although its delayed save was
    // still waiting.
    const std::string placement = read_file(sandbox.data_dir() / "window.json");
    EXPECT_NE(placement.find(R"("maximized":true)"), std::string::npos) << placement;
  }
}

// The signal comes as soon as start-up has begun ("starting" is its first
// line) or as it hands over to the window (the "shell config" line): each
// lands at some step of the window's start, before or just as the main loop
// runs, and ends the run as the window's close would.
TEST(QuitSignals, WhileTheWindowStartsEachEndsTheRunWithZero) {
  SKIP_WITHOUT_DISPLAY();
  const struct {
    int signal;
    const char* line;
  } kCases[] = {
      {SIGTERM, "INFO  app: starting "},   {SIGINT, "INFO  app: starting "},  {SIGHUP, "INFO  app: starting "},
      {SIGTERM, "DEBUG app: shell config"}, {SIGINT, "DEBUG app: shell config"}, {SIGHUP, "DEBUG app: shell config"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(::strsignal(c.signal)) + " at " + c.line);
    AppSandbox sandbox;
    const std::filesystem::path pid_file = sandbox.root() / "app.pid";
    rig::CommandResult app;
    std::thread program([&] { app = run_app_noting_pid(sandbox, {"--web-dir", sandbox.web().string()}, pid_file); });
    const pid_t pid = noted_pid(pid_file);
    const bool reached = pid > 0 && wait_for_log(sandbox.data_dir(), c.line);
    if (pid > 0) ::kill(pid, c.signal);
    program.join();
    ASSERT_TRUE(reached) << app.err;
    EXPECT_EQ(app.exit_code, 0) << app.err;
    const std::string log = read_log(sandbox.data_dir());
    EXPECT_NE(log.find("signal " + std::to_string(c.signal) + ": closing"), std::string::npos) << log;
    EXPECT_EQ(log.find("threads still running at exit"), std::string::npos) << log;
    EXPECT_TRUE(instance_lock_is_free(sandbox.data_dir()));
    EXPECT_FALSE(std::filesystem::exists(sandbox.data_dir() / "links.sock"));
  }
}

}  // namespace
}  // namespace palomerine::app::testing
