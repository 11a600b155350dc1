// The page's requests through the real executable: a test page on a loopback
// server drives the app with window.ipc.postMessage and reports every event
// it receives back to the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/tests/page_bridge.h"
#include "app/tests/shell_driver.h"
#include "core/src/licenses/licence_list.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// Counts matches that don't overlap, as the search resumes after the whole needle: "aa" is found
// twice in "aaaa", not three times. The needle must not be empty, since the search moves on by its
// length.
std::size_t occurrences(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

// One launch serves the whole conversation: each step waits for its answer
// before the next, and the page reports what came back.
constexpr std::string_view kConversation = R"js(
const ask = async (request, answer) => {
  const waiting = T.next(answer);
  T.send(request);
  const event = await waiting;
  await T.report("answer-" + answer, event === null ? "none" : JSON.stringify(event));
};
// Navigations the user did not ask for, to an outside site and to a network
// share: neither leaves the page nor reaches the desktop. They come first:
// scripts that run for an event the shell evaluated count as the user's.
// Each waits for the app's refusal, which the test sees in the log: a
// second navigation started sooner would cancel the first before its
// decision.
location.assign("https://example.org/no-gesture");
await T.served("/refused-outside");
location.assign("smb://server/share");
await T.served("/refused-share");
// A frame of its own origin (sandboxed, so opaque) has no way into the bridge.
await new Promise((resolve) => {
  if (window.strayLoaded) resolve();
  else document.getElementById("stray").addEventListener("load", resolve);
});
const stray = T.next("video-output", 1500);
document.getElementById("stray").contentWindow.postMessage("go", "*");
await T.report("stray-answer", (await stray) === null ? "none" : "answered");
await ask({ type: "video-output", output: "x" }, "video-output");

await ask({ type: "app-info" }, "app-info");
await ask({ type: "update-check" }, "update-state");
await ask({ type: "player-subtitle-index" }, "player-subtitle-index");
// An id that is not the site's shape is answered without asking the site.
await ask({ type: "youtube-resolve", id: "../x", request: "t1" }, "youtube-resolved");
{
  // The licence list is long; the page reports each library's name and
  // whether its first text has words in it.
  const waiting = T.next("licenses");
  T.send({ type: "licenses" });
  const list = await waiting;
  await T.report("answer-licenses", list === null ? "none" :
      list.libraries.map((l) => l.name + (l.texts.length && list.texts[l.texts[0]].length > 100 ? "" : " (no text)")).join(","));
}
await ask({ type: "player-load", url: "file:///etc/passwd", external: true }, "error");
await ask({ type: "diagnostics", web: "w1", server: "s\"2" }, "diagnostics");
await ask({ type: "fullscreen", value: true }, "fullscreen");
await ask({ type: "fullscreen", value: false }, "fullscreen");
await ask({ type: "window-state" }, "window-state");

T.send({ type: "log", level: "warn", message: "page says hello" });
T.send({ type: "web-error", message: "E".repeat(5000) });
T.send({ type: "no-such-request" });
T.send({ type: "no-such-request", extra: 1 });
T.send("not json at all");
T.send({ type: "window-resize", edge: "s" });
T.send({ type: "open-logs" });
await ask({ type: "links-ready" }, "link");

// A link the user clicks that asks for a new window and leads outside goes
// to the desktop; nothing opens in the app.
const link = document.createElement("a");
link.href = "https://example.org/clicked";
link.target = "_blank";
link.style = "position:fixed;inset:0;display:block";
document.body.append(link);
await T.report("ready-to-click", "");
await T.served("/clicked");
await T.report("still-here", location.href);
)js";

// The sandboxed frame tries both roads a foreign frame has: the handler
// itself and the top window's shim.
constexpr std::string_view kStrayFrame =
    R"html(<iframe id="stray" onload="window.strayLoaded = true" sandbox="allow-scripts" srcdoc="<script>
addEventListener('message', () => {
  const request = JSON.stringify({ type: 'video-output' });
  try { window.webkit.messageHandlers.ipc.postMessage(request); } catch (e) {}
  try { parent.ipc.postMessage(request); } catch (e) {}
  try { parent.dispatchEvent(new CustomEvent('palomerine-ipc', { detail: request })); } catch (e) {}
});
</script>"></iframe>)html";

// The app runs on a second thread while this one acts as the page's gatekeeper: it watches the
// log, the reports and the fake xdg-open, and serves a path each time the page may go on. The
// checks start after the app has ended, against what the page reported, the log and the file of
// opened addresses.
TEST(PageBridge, ServesTheRequestsOfTheStartPageAndNothingElse) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  const auto opened = sandbox.root() / "xdg-open.txt";
  install_fake_xdg_open(sandbox, opened);
  // A page of another loopback origin, framed by the start page: it would
  // ask for "app-info" the moment it loaded.
  rig::TestHttpServer other;
  other.serve_body("/frame",
                   "<script>window.webkit?.messageHandlers?.ipc?.postMessage('{\"type\":\"app-info\"}');</script>",
                   "text/html");
  rig::TestHttpServer server;
  server.serve_body("/", bridge_page(kConversation, std::string(kStrayFrame) + "<iframe src=\"" + other.url("/frame") +
                                                        "\"></iframe>"),
                    "text/html");

  // Written by the program thread, so it may be read only after the join below.
  rig::CommandResult app;
  std::thread program([&] { app = run_app_on(sandbox, server.url("/"), {"palomerine://watch/1"}, 180s); });
  // Whatever the waits find, the page is let on: the checks below tell.
  wait_for_log(sandbox.data_dir(), "refused to open https://example.org/no-gesture");
  // The page waits for this path before its second navigation, so it is served only once the first
  // refusal is in the log or the wait has run out.
  server.serve_body("/refused-outside", "yes", "text/plain");
  wait_for_log(sandbox.data_dir(), "refused to open smb://server/share");
  server.serve_body("/refused-share", "yes", "text/plain");
  // The page reports this after its link covers the whole window, so a click then lands on the
  // link wherever it falls. Without the report no click is sent.
  const bool ready = wait_for_report(server, "ready-to-click", 60s);
  const bool clicked = ready && click_the_window();
  const auto click_end = std::chrono::steady_clock::now() + 30s;
  // The click takes effect in other processes, so the file the fake xdg-open writes is polled for
  // up to 30 s. When no click was made there is nothing to wait for and the loop is skipped.
  while (clicked && read_file(opened).find("clicked") == std::string::npos &&
         std::chrono::steady_clock::now() < click_end) {
    std::this_thread::sleep_for(50ms);
  }
  // Served after the wait, so that the page's last report of its own address comes after the click
  // was handled and would show a navigation.
  server.serve_body("/clicked", "yes", "text/plain");
  // The join must come before the first ASSERT: a failed one returns from the test, and destroying
  // a thread that is still joinable ends the whole test program.
  program.join();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(app.exit_code, 0) << app.err;
  EXPECT_EQ(reports(server, "fail"), std::vector<std::string>{}) << "the page's script failed";
  // Without the final report the page stopped part way, and the answers below would be missing for
  // that reason alone.
  ASSERT_EQ(reports(server, "done").size(), 1u) << app.err;

  // Gives the first answer of a type. "(no report)" means the page never got that far, while
  // "none" means it asked and no event came in time. A type asked twice, such as fullscreen, needs
  // its events checked instead.
  const auto answer = [&](std::string_view type) {
    auto all = reports(server, "answer-" + std::string(type));
    return all.empty() ? std::string("(no report)") : all.front();
  };
  // The page listens 1.5 s for an answer to the frame's attempts before it sends its own
  // video-output request. In the other order, its own answer could be taken for the frame's.
  EXPECT_EQ(reports(server, "stray-answer"), std::vector<std::string>{"none"});
  EXPECT_TRUE(other.requests().empty()) << "a frame of another origin never loads";
  EXPECT_EQ(answer("video-output"), R"({"type":"video-output","outputs":[],"running":"mpv","chosen":"mpv"})");
  EXPECT_EQ(reports(server, "answer-app-info").size(), 1u);
  // The embedded player runs, so its library versions are known.
  EXPECT_EQ(answer("app-info").rfind(R"({"type":"app-info","app":"0.28.0","platform":"linux","mpv":")", 0), 0u)
      << answer("app-info");
  // The version itself depends on the library in use, so the test asks only that it isn't null.
  EXPECT_EQ(answer("app-info").find(R"("ffmpeg":null)"), std::string::npos) << answer("app-info");
  // Updates run only from an installation. Here the check is still answered, with the state "off",
  // so the page isn't left waiting.
  EXPECT_EQ(answer("update-state"), R"({"type":"update-state","state":"off","channel":null,"version":null,"error":null})");
  EXPECT_EQ(answer("player-subtitle-index"), R"({"type":"player-subtitle-index","tracks":null})");
  EXPECT_EQ(answer("youtube-resolved"), R"({"type":"youtube-resolved","request":"t1","url":null})");
  // The libraries' licences, from the index written beside the executable
  // (whose coverage licence_index_test checks), each with its text.
  const std::filesystem::path bin = std::filesystem::path(PALOMERINE_BINARY_DIR) / "bin";
  // Joined by commas in list order, just as the page joins its names. The page adds " (no text)"
  // to a library whose first text has 100 characters or fewer, so the comparison below also fails
  // for a missing text.
  std::string libraries;
  for (const auto& library : core::licenses::collect_licences({bin}).libraries) {
    libraries += (libraries.empty() ? "" : ",") + library.name;
  }
  // Two empty lists would compare equal, so an empty index has to fail here.
  EXPECT_NE(libraries, "");
  EXPECT_EQ(answer("licenses"), libraries);
  const auto errors = reports(server, "answer-error");
  // Must hold before the first element is read.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], R"({"type":"error","message":"player-load: only http(s) urls and downloads play"})");
  EXPECT_TRUE(has_report(server, "event", R"({"type":"fullscreen","value":true})"));
  EXPECT_TRUE(has_report(server, "event", R"({"type":"fullscreen","value":false})"));
  // Size and position depend on the display, so only the arrival of an answer is checked.
  EXPECT_NE(answer("window-state"), "none");
  EXPECT_EQ(answer("link"), R"({"type":"link","url":"palomerine://watch/1"})") << "the start link waited for the page";
  // Neither the two refused navigations nor the clicked link moved the page from its start
  // address.
  EXPECT_EQ(reports(server, "still-here"), std::vector<std::string>{server.url("/")});

  // This is the event as JSON text, so a line break in it is a backslash and an n, and each quote
  // has a backslash before it. The page sent s"2 as the server; the text holds server="s"2", which
  // reads server=\"s\"2\" here.
  const std::string diagnostics = answer("diagnostics");
  // The running player's versions: mpv's quoted, FFmpeg's bare.
  EXPECT_NE(diagnostics.find(R"(\nweb=\"w1\" server=\"s\"2\"\nmpv=\"mpv )"), std::string::npos) << diagnostics;
  // This piece would appear if the FFmpeg version were empty and the log line followed at once.
  EXPECT_EQ(diagnostics.find(R"( ffmpeg=\nlog=)"), std::string::npos) << diagnostics;
  EXPECT_EQ(diagnostics.rfind(R"({"type":"diagnostics","text":"Palomerine Desktop version=0.28.0 )", 0), 0u)
      << diagnostics;
  EXPECT_NE(diagnostics.find("starting version=0.28.0"), std::string::npos) << "the log tail: " << diagnostics;

  const std::string log = read_log(sandbox.data_dir());
  EXPECT_NE(log.find("web: page says hello"), std::string::npos);
  // The page sent 5000 letters. A run of 4000 is in the log and one of 4001 is not, so the message
  // was cut at 4000.
  EXPECT_NE(log.find(std::string(4000, 'E')), std::string::npos);
  EXPECT_EQ(log.find(std::string(4001, 'E')), std::string::npos);
  // The page sent this type twice, the second time with an extra field, yet the log names it once.
  EXPECT_EQ(occurrences(log, "ignored no-such-request messages, which this version doesn't know"), 1u);
  EXPECT_EQ(occurrences(log, "ignored a  message: "), 1u);
  EXPECT_EQ(occurrences(log, "window-resize: unknown edge s"), 1u);
  EXPECT_EQ(occurrences(log, "refused to open https://example.org/no-gesture"), 1u);
  EXPECT_EQ(occurrences(log, "refused to open smb://server/share"), 1u);
  EXPECT_EQ(occurrences(log, "refused to open " + other.url("/frame")), 1u);
  // The unknown requests got no answer: every error event is one asked for.
  std::size_t error_events = 0;
  // Each comparison adds 1 for an event that begins as an error and 0 for any other; the one
  // expected is the refused player-load.
  for (const auto& event : reports(server, "event")) error_events += event.rfind(R"({"type":"error")", 0) == 0;
  EXPECT_EQ(error_events, 1u);

  // The whole file is compared, so the order counts too: the page asks for the logs before the
  // link is clicked. Any further address handed to the desktop would make it differ.
  EXPECT_EQ(read_file(opened), (sandbox.data_dir() / "logs").string() + "\nhttps://example.org/clicked\n")
      << "the log folder and the clicked link only";
}

// The embedded player, reached through the page: a load of a loopback video
// with the page's header, then a pause.
constexpr std::string_view kPlayback = R"js(
const loaded = T.next("player-event", 20000);
const playing = T.next("player-state", 20000);
T.send({ type: "player-load", url: location.origin + "/video.mkv", headers: { "X-Palomerine-Test": "h1" } });
await T.report("loaded", JSON.stringify(await loaded));
await T.report("state", JSON.stringify(await playing));
const paused = new Promise((resolve) => {
  const timer = setTimeout(() => { stop(); resolve(null); }, 10000);
  const stop = window.palomerineApp.subscribe((event) => {
    if (event.type === "player-state" && event.paused === true) { clearTimeout(timer); stop(); resolve(event); }
  });
});
T.send({ type: "player-set", paused: true });
await T.report("paused", JSON.stringify(await paused));
await refused_set();
)js";

// Must stand before the playback script in the page, which calls this function on its last line: a
// const arrow function can't be used before its definition has run. It listens before it sends, so
// a quick error isn't missed.
constexpr std::string_view kNoErrors = R"js(
const refused_set = async () => {
  const error = T.next("error", 5000);
  T.send({ type: "player-set", audio: "x y" });
  await T.report("set-error", JSON.stringify(await error));
};
)js";

// No step here waits for the test, so the app runs on this thread until it ends. The page listens
// for the player's event and state before it sends the load, and for the pause before it sends
// that.
TEST(PageBridge, PlaysALoopbackVideoWithThePagesHeadersAndPausesIt) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  rig::TestHttpServer server;
  // A film that outlasts the run: the pause must meet it playing, however
  // long the page takes to ask.
  server.serve_file("/video.mkv", rig::fixture_path("red_25fps.mkv"));
  server.serve_body("/", bridge_page(std::string(kNoErrors) + std::string(kPlayback)), "text/html");

  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 60s);
  expect_page_done(app, server);

  const auto video_requests = server.requests_for("/video.mkv");
  // With no request at all, the loop below would pass without checking a header.
  ASSERT_FALSE(video_requests.empty()) << app.err;
  // A player may fetch one file in several requests, and the page's header has to be on each of
  // them.
  for (const auto& request : video_requests) EXPECT_EQ(request.header("X-Palomerine-Test"), "h1");
  const auto first = [&](std::string_view kind) { return first_report(server, kind); };
  // The page reports a wait that ran out as JSON null, so "null" here means that no event came.
  EXPECT_NE(first("loaded"), "null");
  EXPECT_NE(first("loaded").find(R"("type":"player-event")"), std::string::npos) << first("loaded");
  EXPECT_NE(first("state"), "null");
  // States that say the player isn't paused are passed over by the page; null comes only after 10
  // s without a paused one.
  EXPECT_NE(first("paused"), "null") << "no player-state with paused true";
  EXPECT_NE(first("paused").find(R"("paused":true)"), std::string::npos) << first("paused");
  // A refused change reaches the page as one error with the request's tag.
  EXPECT_EQ(first("set-error").rfind(R"({"type":"error","message":"player-set: )", 0), 0u) << first("set-error");
}

// The player is loaded during start-up, and a failure there is fatal: exit status 1, the reason on
// standard error, and no page.
TEST(PageBridge, AFileThatIsNoLibmpvEndsTheStartWithTheLoadersText) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  // The file exists and can be read, so it is the loader that rejects its content, which a missing
  // path wouldn't test.
  const auto fake = sandbox.root() / "not-libmpv.so";
  write_file(fake, "this is no library");
  rig::TestHttpServer server;
  server.serve_body("/", bridge_page(""), "text/html");
  // Without "-i", env keeps the test's own environment, the display included, and replaces just
  // these two variables.
  const auto app = rig::run_command({"env", "HOME=" + sandbox.home().string(), "PALOMERINE_LIBMPV=" + fake.string(),
                                     kExecutable.string(), "--web", server.url("/")},
                                    60s);
  EXPECT_EQ(app.exit_code, 1) << app.err;
  EXPECT_NE(app.err.find("Palomerine: mpv failed to start: "), std::string::npos) << app.err;
  // The page's script is empty, so had it been opened it would have had nothing to hold up its
  // final report.
  EXPECT_TRUE(reports(server, "done").empty()) << "no page runs without the player";
}

}  // namespace
}  // namespace palomerine::app::testing
