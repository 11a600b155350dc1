// event_storm_gui_test.cpp: an external mpv that changes a property as fast
// as its socket takes it (the stand-in hostile_mpv.c), through the real
// executable and a test page: the page gets far fewer events than mpv sent,
// each value newer than the last, and the last value in the end, and a
// request sent during the storm is answered. A page that floods the app with
// refused requests still gets the state it asked for, and is told how many
// events were dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/tests/page_bridge.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// The value of the stormed property that `event` carries, or null.
constexpr std::string_view kStorm = R"js(
const NAME = __NAME__;
const valueOf = (event) => {
  if (event.external !== true) return null;
  if (NAME === "volume") return event.type === "player-state" && "volume" in event ? Math.round(event.volume * 100) : null;
  return event.type === "player-tracks" && event.tracks.length > 0 ? Number(event.tracks[0].title) : null;
};
let seen = 0, last = -1, backwards = 0;
const first = new Promise((resolve) => {
  window.palomerineApp.subscribe((event) => {
    const value = valueOf(event);
    if (value === null) return;
    seen += 1;
    if (value <= last) backwards += 1;
    last = value;
    resolve();
  });
});
T.send({ type: "external-open", player: "mpv", title: "A storm" });
await first;
const info = T.next("app-info");
T.send({ type: "app-info" });
const answer = await info;
await T.served("/stormed");
const total = Number(await (await fetch("/stormed")).text());
const ended = await T.holds(() => last === total);
await T.report("storm", JSON.stringify({ seen, total, backwards, ended, answered: answer !== null }));
)js";

// The number of changes mpv sent before its last, once it noted it.
std::optional<long> stormed(const std::filesystem::path& notes, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(notes);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("stormed ", 0) == 0) return std::stol(line.substr(8));
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

long json_number(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::stol(json.substr(at + key.size() + 3));
}

TEST(EventStorm, ThePageGetsTheNewestValuesAtItsOwnPaceAndAnswersStillCome) {
  SKIP_WITHOUT_DISPLAY();
  const struct {
    const char* name;
    const char* mode;
  } storms[] = {
      {"volume", "storm:volume:0:2s"},
      {"track-list", "storm:track-list:65536:3s"},
  };
  for (const auto& storm : storms) {
    SCOPED_TRACE(storm.name);
    AppSandbox sandbox;
    const auto notes = sandbox.root() / "mpv-notes";
    write_script(sandbox.bin() / "mpv", std::string("HOSTILE_MPV_MODE=") + storm.mode + " HOSTILE_MPV_NOTES='" +
                                            notes.string() + "' exec '" PALOMERINE_HOSTILE_MPV "' \"$@\"");
    std::string body(kStorm);
    body.replace(body.find("__NAME__"), 8, std::string("\"") + storm.name + "\"");
    rig::TestHttpServer server;
    server.serve_body("/", bridge_page(body), "text/html");

    rig::CommandResult app;
    std::thread program([&] { app = run_app_on(sandbox, server.url("/"), {}, 180s); });
    const std::optional<long> total = stormed(notes, 120s);
    if (total) server.serve_body("/stormed", std::to_string(*total), "text/plain");
    program.join();
    expect_page_done(app, server);
    ASSERT_TRUE(total) << "mpv never ended its storm";

    const std::string report = first_report(server, "storm");
    EXPECT_EQ(json_number(report, "total"), *total) << report;
    EXPECT_NE(report.find(R"("backwards":0,"ended":true,"answered":true)"), std::string::npos) << report;
    // The page took the newest values at its own pace, not every change.
    const long seen = json_number(report, "seen");
    EXPECT_GT(seen, 0) << report;
    EXPECT_LT(seen * 2, *total) << report;
  }
}

// The page asks for the download list, then sends 20,000 requests that are
// each refused with an "error", and takes no event until the app has
// refused them all (a synchronous request the test holds).
constexpr std::string_view kFlood = R"js(
T.quiet = true;
const list = T.next("download-state", 120000);
const told = T.until("error", (e) => / events for the page were dropped: they came faster than the page took them$/.test(e.message), 120000);
T.send({ type: "download-list" });
for (let i = 0; i < 20000; ++i) T.send({ type: "player-set", external: true, audio: "x" + i });
for (;;) {
  const wait = new XMLHttpRequest();
  wait.open("GET", "/flooded", false);
  wait.send();
  if (wait.responseText === "yes") break;
}
const state = await list;
const drop = await told;
await T.report("flood", JSON.stringify({ list: state !== null, told: drop === null ? "" : drop.message }));
)js";

TEST(EventStorm, APageThatFloodsTheAppGetsTheStateItAskedForAndIsToldWhatWasDropped) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  rig::TestHttpServer server;
  server.serve_body("/", bridge_page(kFlood), "text/html");
  server.serve_body("/flooded", "no", "text/plain");
  rig::PathBehaviour held;
  held.hold_after = 0;
  server.behave("/flooded", held);

  rig::CommandResult app;
  std::thread program([&] { app = run_app_on(sandbox, server.url("/"), {}, 180s); });
  const bool refused = wait_for_log(sandbox.data_dir(), "player-set: track x19999 is not a track", 120s);
  server.serve_body("/flooded", "yes", "text/plain");
  server.clear_behaviours();
  server.release_holds();
  program.join();
  expect_page_done(app, server);
  ASSERT_TRUE(refused) << "the app never refused the last request";

  // The list came; the page was told how many events were dropped: most of
  // the 20,000 errors, as the queue holds 4096 entries.
  const std::string report = first_report(server, "flood");
  EXPECT_NE(report.find(R"("list":true)"), std::string::npos) << report;
  const std::string told = R"("told":")";
  const std::size_t at = report.find(told);
  ASSERT_NE(at, std::string::npos) << report;
  const long dropped = std::atol(report.c_str() + at + told.size());
  EXPECT_GT(dropped, 10000) << report;
  EXPECT_LE(dropped, 20000) << report;
  EXPECT_NE(report.find(std::to_string(dropped) + " events for the page were dropped"), std::string::npos) << report;
}

}  // namespace
}  // namespace palomerine::app::testing

