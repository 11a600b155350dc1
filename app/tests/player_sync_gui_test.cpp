// The page's "player-sync" through the real executable: the playing file's
// state comes back to the page again, together with the window's fullscreen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/page_bridge.h"
#include "app/tests/shell_driver.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// Plays a file, pauses it and waits until the file's own state has come
// (volume, mute and speed are told once, as the player starts, maybe before
// the page listens); then gathers every "player-state" that follows
// "player-sync", until the properties it must send again are there.
constexpr std::string_view kSync = R"js(
const known = {};
window.palomerineApp.subscribe((e) => { if (e.type === "player-state") Object.assign(known, e); });
const loaded = (state) => state.paused === true && state.idle === false && "durationMs" in state;
const whole = (state) => loaded(state) && state.muted === false && state.speed === 1 && "volume" in state;
T.send({ type: "player-load", url: location.origin + "/red.mkv" });
let event = null;
do { event = await T.next("player-event", 20000); } while (event && event.name !== "restart");
await T.report("playing", event === null ? "none" : event.name);
T.send({ type: "player-set", paused: true });
await T.report("paused", String(await T.holds(() => loaded(known))));
const states = [];
const again = {};
const stop = window.palomerineApp.subscribe((e) => {
  if (e.type === "player-state") { states.push(e); Object.assign(again, e); }
});
const fullscreen = T.next("fullscreen");
T.send({ type: "player-sync" });
await T.report("fullscreen", JSON.stringify(await fullscreen));
await T.holds(() => whole(again));
stop();
await T.report("states", JSON.stringify(states));
)js";

TEST(PlayerSync, ThePlayersStateComesBackToThePage) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  // No sound device here; mpv's null sound output stands in for one.
  sandbox.write_mpv_conf("ao=null\n");
  rig::TestHttpServer server;
  server.serve_file("/red.mkv", rig::fixture_path("red_25fps.mkv"));
  server.serve_body("/", bridge_page(kSync), "text/html");

  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 90s);
  EXPECT_EQ(app.exit_code, 0) << app.err;
  EXPECT_EQ(reports(server, "fail"), std::vector<std::string>{});
  ASSERT_EQ(reports(server, "playing"), std::vector<std::string>{"restart"});
  EXPECT_EQ(reports(server, "paused"), std::vector<std::string>{"true"});
  EXPECT_EQ(reports(server, "fullscreen"), std::vector<std::string>{R"({"type":"fullscreen","value":false})"});

  const auto states = reports(server, "states");
  ASSERT_EQ(states.size(), 1u);
  // Properties that had not changed since the file started are reported
  // again, each in a delta of its own (as the page re-writes them).
  for (const char* expected : {R"({"type":"player-state","paused":true})", R"({"type":"player-state","idle":false})",
                               R"({"type":"player-state","muted":false})", R"({"type":"player-state","speed":1})"}) {
    EXPECT_NE(states.front().find(expected), std::string::npos) << expected << "\n" << states.front();
  }
  EXPECT_NE(states.front().find(R"("durationMs":)"), std::string::npos) << states.front();
  EXPECT_NE(states.front().find(R"("volume":)"), std::string::npos) << states.front();
}

}  // namespace
}  // namespace palomerine::app::testing
