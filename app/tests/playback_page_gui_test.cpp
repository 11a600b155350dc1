// playback_page_gui_test.cpp: the embedded player as the page meets it, on
// this machine's libmpv with no sound device: the subtitle modes that pick a
// track by themselves, the box behind the subtitles as it shows on the
// screen, the address of an added subtitle, and a file that plays to its end
// without sound. One run of the real executable drives it all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/page_bridge.h"
#include "app/tests/shell_driver.h"
#include "app/tests/x11_window.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// SUBTITLE_URL is filled in by the test.
constexpr std::string_view kPage = R"js(
const seen = { subtitle: undefined, tracks: [] };
window.palomerineApp.subscribe((event) => {
  if (event.type === "player-state" && "subtitle" in event) seen.subtitle = event.subtitle;
  if (event.type === "player-tracks") seen.tracks = event.tracks;
});
const until = async (type, test, ms = 20000) => {
  const end = Date.now() + ms;
  for (;;) {
    const left = end - Date.now();
    if (left <= 0) return null;
    const event = await T.next(type, left);
    if (event === null || test(event)) return event;
  }
};
const play = async (request) => {
  seen.subtitle = undefined;
  seen.tracks = [];
  const restarted = until("player-event", (event) => event.name === "restart");
  T.send(request);
  return restarted;
};
const subtitles = () => seen.tracks.filter((track) => track.type === "subtitle");

// The two short films load paused and stay so until their tracks and
// choices have come: a film that ended first could leave its track list
// empty by the time the player's event thread read it.
T.send({ type: "player-set", paused: true });

// A forced track, picked by the player whatever libmpv can do. The pick may
// come after the restart: wait for it.
await play({ type: "player-load", url: location.origin + "/forced.mkv", subtitleMode: "forced" });
await T.holds(() => subtitles().some((track) => track.forced && track.id === seen.subtitle));
await T.report("forced", JSON.stringify({
  subtitle: seen.subtitle, forced: subtitles().filter((track) => track.forced).map((track) => track.id) }));

// No track in the page's language: "always" still shows one.
await play({ type: "player-load", url: location.origin + "/two.mkv", subtitleMode: "always",
             subtitleLanguages: ["jpn"] });
await T.holds(() => subtitles().length === 2 && seen.subtitle != null);
await T.report("always", JSON.stringify({ subtitle: seen.subtitle, tracks: subtitles().length }));

// A red picture with a subtitle over it, its box on and then off; the red
// film outlasts the run, so it plays.
T.send({ type: "player-set", paused: false });
await play({ type: "player-load", url: location.origin + "/red.mkv" });
const added = until("player-tracks", (event) => event.tracks.some((track) => track.external));
T.send({ type: "player-subtitle-add", url: SUBTITLE_URL, title: "Big", language: "en" });
const withAdded = await added;
await T.report("added-url", withAdded === null ? "none" : withAdded.tracks.find((track) => track.external).url);
// No shadow: newer libmpv releases draw it in the back colour.
const style = (box) => ({ type: "player-style", fit: "fit", subtitles: {
  scale: 1.5, bold: true, color: "#FFFFFFFF", outlineColor: "#FF000000", outlineSize: 2, shadowSize: 0,
  backColor: "#FF00FF00", box, override: "force", position: 100 } });
// The test watches the screen until the box shows as asked.
for (const box of [true, false]) {
  T.send(style(box));
  await T.report("box", String(box));
  await T.served("/grabbed-" + box);
}

// Sound and picture; no device for the sound. (The red picture ends first,
// stopped by this load.)
const ended = until("player-ended", (event) => event.reason !== "stop", 30000);
T.send({ type: "player-load", url: location.origin + "/sound.mkv" });
await T.report("ended", JSON.stringify(await ended));
)js";

// Green pixels in the lower third of the app's window, where the subtitle
// stands; none when the window cannot be read.
std::optional<int> green_under_the_subtitle() {
  const std::string window = app_window_id();
  if (window.empty()) return std::nullopt;
  const WindowGeometry geometry = window_geometry(window);
  const std::string pixels = screen_rectangle(geometry.x, geometry.y + geometry.height * 2 / 3, geometry.width,
                                              geometry.height / 3);
  if (pixels.empty()) return std::nullopt;
  int green = 0;
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(pixels[at]); };
    green += byte(i + 1) > 180 && byte(i) < 100 && byte(i + 2) < 100;
  }
  return green;
}

bool wait_for_reports(const rig::TestHttpServer& server, std::string_view kind, std::size_t count) {
  for (int i = 0; i < 600; ++i) {
    if (reports(server, kind).size() >= count) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::string first_report(const rig::TestHttpServer& server, std::string_view kind) {
  const std::vector<std::string> all = reports(server, kind);
  return all.empty() ? std::string("(no report)") : all.front();
}

TEST(PlaybackPage, SubtitleModesTheBoxAnAddedSubtitleAndAnEndWithoutSound) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  // A sound output that cannot open, whatever this machine has.
  sandbox.write_mpv_conf("ao=alsa\naudio-device=alsa/palomerine-no-such-device\n");
  rig::TestHttpServer server;
  server.serve_file("/forced.mkv", rig::fixture_path("mkvmerge.mkv"));
  server.serve_file("/two.mkv", rig::fixture_path("h264_two_subtitles.mkv"));
  const std::string red = rig::fixture_path("red_25fps.mkv");
  server.serve_file("/red.mkv", red);
  server.serve_file("/sound.mkv", rig::fixture_path("h264_aac.mkv"));
  server.serve_body("/big.srt", "1\n00:00:00,000 --> 00:10:00,000\nWWWW WWWW WWWW\n\n", "text/plain");
  // The host in capitals: the address must come back as the page wrote it.
  std::string subtitle_url = server.url("/big.srt");
  subtitle_url.replace(subtitle_url.find("127.0.0.1"), 9, "LocalHost");
  std::string body(kPage);
  body.replace(body.find("SUBTITLE_URL"), 12, "\"" + subtitle_url + "\"");
  server.serve_body("/", bridge_page(body), "text/html");

  rig::CommandResult app;
  std::thread program([&] { app = run_app_on(sandbox, server.url("/"), {}, 240s); });
  // The style reaches the screen a few frames after the request.
  const auto green_when = [](const auto& holds) {
    std::optional<int> green;
    const auto end = std::chrono::steady_clock::now() + 20s;
    do {
      green = green_under_the_subtitle();
    } while (!(green && holds(*green)) && std::chrono::steady_clock::now() < end);
    return green;
  };
  std::optional<int> green_with_box;
  std::optional<int> green_without_box;
  if (wait_for_reports(server, "box", 1)) green_with_box = green_when([](int green) { return green > 200; });
  server.serve_body("/grabbed-true", "yes", "text/plain");
  if (wait_for_reports(server, "box", 2)) green_without_box = green_when([](int green) { return green < 5; });
  server.serve_body("/grabbed-false", "yes", "text/plain");
  program.join();
  EXPECT_EQ(app.exit_code, 0) << app.err;
  EXPECT_EQ(reports(server, "fail"), std::vector<std::string>{}) << "the page's script failed";
  ASSERT_EQ(reports(server, "done").size(), 1u) << app.err;
  const std::string log = read_log(sandbox.data_dir());

  // The forced track of the file is the one shown.
  const std::string forced = first_report(server, "forced");
  const std::size_t ids = forced.find(R"("forced":[")");
  ASSERT_NE(ids, std::string::npos) << forced;
  const std::string forced_id = forced.substr(ids + 11, forced.find('"', ids + 11) - (ids + 11));
  EXPECT_EQ(forced.rfind("{\"subtitle\":\"" + forced_id + "\"", 0), 0u) << forced;
  // Some track is shown although none is in the page's language.
  const std::string always = first_report(server, "always");
  EXPECT_EQ(always.find(R"("subtitle":null)"), std::string::npos) << always;
  EXPECT_NE(always.find(R"("tracks":2)"), std::string::npos) << always;

  EXPECT_EQ(first_report(server, "added-url"), subtitle_url);
  EXPECT_EQ(first_report(server, "ended"), R"({"type":"player-ended","reason":"eof","error":null})") << log;

  // No request the page made was answered with an error.
  for (const std::string& event : reports(server, "event")) {
    EXPECT_NE(event.rfind(R"({"type":"error")", 0), 0u) << event;
  }

  // The box shows when it is on, and only then; where mpv by itself shows
  // no steady picture on this display there is nothing to compare with.
  if (mpv_shows_red_here(red)) {
    ASSERT_TRUE(green_with_box && green_without_box) << "the screen could not be read";
    EXPECT_GT(*green_with_box, 200) << "no box behind the subtitle";
    EXPECT_LT(*green_without_box, 5) << "a box the page turned off";
  }
}

}  // namespace
}  // namespace palomerine::app::testing
