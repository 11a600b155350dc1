// The external mpv player through the page and the real executable: Debian's
// mpv, found on PATH as a wrapper that adds null outputs and notes its
// process id, is opened, loads a loopback video, pauses, and ends with the
// app's close path.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <thread>

#include "app/tests/page_bridge.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kExternal = R"js(
const listed = T.next("external-players");
T.send({ type: "external-players" });
await T.report("players", JSON.stringify(await listed));
const loaded = new Promise((resolve) => {
  const timer = setTimeout(() => { stop(); resolve(null); }, 20000);
  const stop = window.palomerineApp.subscribe((event) => {
    if (event.type === "player-event" && event.name === "loaded") { clearTimeout(timer); stop(); resolve(event); }
  });
});
T.send({ type: "external-open", player: "mpv", title: "A film" });
T.send({ type: "player-load", url: location.origin + "/video.mkv", external: true });
await T.report("loaded", JSON.stringify(await loaded));
const paused = new Promise((resolve) => {
  const timer = setTimeout(() => { stop(); resolve(null); }, 10000);
  const stop = window.palomerineApp.subscribe((event) => {
    if (event.type === "player-state" && event.paused === true) { clearTimeout(timer); stop(); resolve(event); }
  });
});
T.send({ type: "player-set", paused: true, external: true });
await T.report("paused", JSON.stringify(await paused));
const error = T.next("error");
T.send({ type: "player-seek", positionMs: 1000, external: true });
T.send({ type: "player-subtitle-add", url: "/etc/passwd", title: "t", language: "en", external: true });
await T.report("error", JSON.stringify(await error));
)js";

TEST(ExternalPlayer, ThePageDrivesTheRealMpvAndTheCloseEndsIt) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  const auto pids = sandbox.root() / "mpv-pids";
  write_script(sandbox.bin() / "mpv", "echo $$ >> '" + pids.string() +
                                         "'\nexec /usr/bin/mpv --no-config --vo=null --ao=null \"$@\"");
  rig::TestHttpServer server;
  // A film that outlasts the run: an mpv whose film had ended would be idle,
  // and the seek would come back as an error of its own.
  server.serve_file("/video.mkv", rig::fixture_path("red_25fps.mkv"));
  server.serve_body("/", bridge_page(std::string(kExternal)), "text/html");

  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 60s);
  expect_page_done(app, server);
  const auto first = [&](std::string_view kind) { return first_report(server, kind); };
  EXPECT_EQ(first("players"), R"({"type":"external-players","players":[{"id":"mpv","path":")" +
                                  (sandbox.bin() / "mpv").string() + R"("}]})");
  EXPECT_EQ(first("loaded"), R"({"type":"player-event","name":"loaded","external":true})");
  EXPECT_NE(first("paused").find(R"("paused":true,"external":true)"), std::string::npos) << first("paused");
  EXPECT_EQ(first("error"), R"({"type":"error","message":"player-subtitle-add: only http(s) urls and downloads play"})");

  // One mpv was started, and the app's close asked it to quit.
  std::ifstream in(pids);
  pid_t pid = 0;
  ASSERT_TRUE(in >> pid);
  bool gone = false;
  for (const auto end = std::chrono::steady_clock::now() + 30s; !gone && std::chrono::steady_clock::now() < end;) {
    gone = ::kill(pid, 0) != 0;
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone) << "mpv still runs after the app ended";
  EXPECT_FALSE(in >> pid) << "a second mpv was started";
}

}  // namespace
}  // namespace palomerine::app::testing
