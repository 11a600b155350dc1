// proxy_secrets_gui_test.cpp: a proxy's user name and password, set in the
// environment the app starts with, as both players meet them on this
// machine's libmpv and mpv. They read http_proxy themselves, for https
// addresses too: a value the app refuses reaches neither, and what the page
// hands them fails at once with the refusal, while a value that is well
// written takes the film through a proxy that asks for them. No piece of the
// user information reaches the log, the diagnostics, any event or the
// resolver; the page's own data goes out as it is, even where it holds the
// user name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/proxy_page_checks.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// The page's data may hold the user name of the proxy `value`, but its
// password reaches no event; the log and the diagnostics, where other
// programs' words go, show no piece of its user information.
void expect_no_secret_where_words_go(const rig::TestHttpServer& server, const std::string& log,
                                     const std::string& value, const std::string& password) {
  const std::vector<std::string> pieces = rig::proxy_pieces(value);
  for (const std::string& event : reports(server, "event")) EXPECT_EQ(rig::shown_piece(event, {password}), "") << event;
  EXPECT_EQ(rig::shown_piece(log, pieces), "") << log;
  ASSERT_EQ(reports(server, "diagnostics").size(), 1u);
  const std::string diagnostics = first_report(server, "diagnostics");
  EXPECT_EQ(rig::shown_piece(diagnostics, {password}), "") << diagnostics;
  EXPECT_EQ(rig::shown_piece(diagnostics_but_own_lines(diagnostics), pieces), "") << diagnostics;
}

// The page comes from 127.0.0.1, which no_proxy keeps away from the proxy;
// the player's addresses name "localhost", which goes through it.
std::vector<std::string> proxy_env(const std::string& value) {
  return {"http_proxy=" + value, "no_proxy=127.0.0.1"};
}

// FILM is filled in by the test: a download of it, three seek previews, a
// trailer look-up at the stand-in site and a load in the player, in turn.
constexpr std::string_view kEveryRequestPage = R"js(
const film = FILM;
const failed = T.until("download-state", (event) => (event.jobs.find((job) => job.id === "p") || {}).state === "failed",
                       60000);
T.send({ type: "download-add",
         jobs: [{ id: "p", title: "P", files: [{ url: film, path: "P/p.mkv", kind: "video" }] }] });
const states = await failed;
await T.report("download", states === null ? "none" : JSON.stringify(states.jobs.find((job) => job.id === "p")));
for (const positionMs of [1000, 3000, 500]) {
  const preview = T.next("player-thumbnail", 60000);
  T.send({ type: "player-thumbnail", url: film, positionMs });
  await T.report("preview", JSON.stringify(await preview));
}
const resolved = T.next("youtube-resolved", 60000);
T.send({ type: "youtube-resolve", id: "dQw4w9WgXcQ", request: "r1" });
await T.report("trailer", JSON.stringify(await resolved));
const refused = T.until("error", (event) => event.message.startsWith("player-load: "), 60000);
T.send({ type: "player-load", url: film });
await T.report("load", JSON.stringify(await refused));
)js";

// A password with an unescaped "/", "?" or "#", as people type one: every
// reader ends the user information there and takes the user name for the
// proxy's host. Every request refuses the value at once, naming the variable
// and how to write it: our own, and the player's, which would read
// http_proxy itself. No piece of what the user wrote before the last "@"
// reaches the log, the diagnostics or the page, but in our refusal, which
// stands whole wherever it goes, even where its words are the value's too.
TEST(ProxySecrets, AValueWithADelimiterInItsPasswordIsRefusedAtOnceAndNoPieceShows) {
  SKIP_WITHOUT_DISPLAY();
  const char* const kValues[] = {
      "http://mwilson:8080/Autumn2026@proxy.example:3128",
      "socks5h://mwilson:77#Autumn2026@proxy.example:1080",
      "https://mwilson:5?Autumn2026@proxy.example:3128",
      "http://mwilson/Autumn2026@proxy.example:3128",
      // "proxy" and "example" stand before the last "@".
      "http://proxy.example:3128/x@y",
  };
  const std::string refusal =
      R"(the proxy in http_proxy is not used: its user name and password must write "/", "?", "#" and "@" as )"
      "%2F, %3F, %23 and %40";
  for (const char* value : kValues) {
    SCOPED_TRACE(value);
    AppSandbox sandbox;
    sandbox.write_mpv_conf("ao=null\n");
    rig::TestHttpServer server;
    const std::string port = std::to_string(server.port());
    // Through the proxy (no_proxy names 127.0.0.1 only), were it used.
    const std::string film = "http://localhost:" + port + "/film.mkv";
    server.serve_file("/film.mkv", rig::fixture_path("tiny.mkv"));
    server.serve_body("/", proxy_page(kEveryRequestPage, {{"FILM", film}}), "text/html");
    std::vector<std::string> env = proxy_env(value);
    env.push_back("PALOMERINE_YOUTUBE_ORIGIN=http://localhost:" + port);

    const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 300s, env);
    expect_page_done(app, server);
    const std::string log = read_log(sandbox.data_dir());

    // Refused before anything was sent: the download failed without its
    // retries, naming the variable and how to write the password.
    const std::string download = first_report(server, "download");
    EXPECT_NE(download.find(R"("state":"failed")"), std::string::npos) << download;
    EXPECT_NE(download.find("the proxy in http_proxy is not used: its user name and password must write"),
              std::string::npos)
        << download;
    EXPECT_NE(download.find("%2F, %3F, %23"), std::string::npos) << download;
    EXPECT_EQ(reports(server, "preview"),
              std::vector<std::string>(3, R"({"type":"player-thumbnail","url":")" + film + R"(","src":null})"));
    EXPECT_EQ(first_report(server, "trailer"), R"({"type":"youtube-resolved","request":"r1","url":null})");
    EXPECT_EQ(first_report(server, "load"),
              R"({"type":"error","message":"player-load: the proxy in http_proxy is not used: its user name and )"
              R"(password must write \"/\", \"?\", \"#\" and \"@\" as %2F, %3F, %23 and %40"})");
    // The player opened nothing, and never went around the proxy.
    EXPECT_EQ(log.find("[ffmpeg]"), std::string::npos) << log;
    EXPECT_EQ(server.requests_for("/film.mkv").size(), 0u);
    EXPECT_EQ(server.requests_for("/youtubei/v1/player").size(), 0u);
    // The log and the diagnostics name the variable and what is wrong.
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
    EXPECT_NE(first_report(server, "diagnostics").find(json_form(refusal)), std::string::npos)
        << first_report(server, "diagnostics");

    const std::vector<std::string> pieces = rig::proxy_pieces(value);
    ASSERT_FALSE(pieces.empty());
    expect_none_shown(server, log, pieces, refusal);
  }
}

// FILM, NEAR and AWAY are filled in by the test: on each player in turn, the
// film and a subtitle through the proxy, then a film from a host that
// no_proxy names, then one from there that is sent on through the proxy.
constexpr std::string_view kRefusedBothPlayersPage = R"js(
const film = FILM, near = NEAR, away = AWAY;
const failure = async (tag, request) => {
  const failed = T.until("error", (event) => event.message.startsWith(tag + ": "), 60000);
  T.send(request);
  return JSON.stringify(await failed);
};
const ending = async (url, external) => {
  const ended = T.until("player-ended", (event) => (event.external === true) === external, 60000);
  T.send({ type: "player-load", url, external });
  return JSON.stringify(await ended);
};
for (const external of [false, true]) {
  const side = external ? "external" : "embedded";
  if (external) T.send({ type: "external-open", player: "mpv", title: "A film" });
  await T.report(side + "-film", await failure("player-load", { type: "player-load", url: film, external }));
  await T.report(side + "-subtitle", await failure("player-subtitle-add",
      { type: "player-subtitle-add", url: film + ".srt", title: "S", language: "en", external }));
  await T.report(side + "-near", await ending(near, external));
  await T.report(side + "-away", await ending(away, external));
}
)js";

// The words of the refusals, as the page's JSON writes them.
constexpr std::string_view kDelimitersJson =
    R"(its user name and password must write \"/\", \"?\", \"#\" and \"@\" as %2F, %3F, %23 and %40)";
constexpr std::string_view kEscapedControlJson =
    "an escape in its user name, password or host stands for a control character";

// Values the app refuses reach neither player, however each would have read
// them: FFmpeg ends the user information at the last "@" and would take the
// stand-in for the proxy, it takes what stands between "[" and "]" for a host
// and would look it up, it goes around a proxy that is not http://. Both
// players refuse the film and the subtitle at once with the app's own words;
// a film from a host that no_proxy names plays, and one sent on from there
// through the proxy fails before anything is looked up. No name of the user
// information is looked up, and nothing of it reaches the log, the
// diagnostics or any event.
TEST(ProxySecrets, ARefusedValueReachesNeitherPlayer) {
  SKIP_WITHOUT_DISPLAY();
  const struct {
    const char* value;  // PORT stands for the stand-in proxy's port
    std::string_view why;
  } kValues[] = {
      // These three the players used to take through the stand-in.
      {"http://annabel:k3y@s3cret@127.0.0.1:PORT", kDelimitersJson},
      {"http://127.0.0.1:PORT/p@x", kDelimitersJson},
      {"http://jsmith:Sum%00mer@127.0.0.1:PORT", kEscapedControlJson},
      // FFmpeg would look up the user name, or what stands between brackets.
      {"http://mwilson:8080/Autumn2026@proxy.invalid:3128", kDelimitersJson},
      {"http://[mwilson]:80/x@proxy.invalid:3128", kDelimitersJson},
      {"http://jsmith:p@[Autumn2026]:1/x@proxy.invalid:3128", kDelimitersJson},
      {"http://[Gr\xfc\xdf" "eWort]:1#y@proxy.invalid:3128", kDelimitersJson},
      // FFmpeg would go around it, straight to the film's server.
      {"socks5h://mwilson:77#Autumn2026@proxy.invalid:1080", kDelimitersJson},
  };
  for (const auto& [written, why] : kValues) {
    SCOPED_TRACE(written);
    AppSandbox sandbox;
    prepare_both_players(sandbox);
    rig::TestHttpServer server;
    rig::TestHttpServer proxy;
    std::string value = written;
    if (const std::size_t at = value.find("PORT"); at != std::string::npos) {
      value.replace(at, 4, std::to_string(proxy.port()));
    }
    const std::string port = std::to_string(server.port());
    // "localhost" goes through the proxy, 127.0.0.1 direct; the stand-in
    // proxy would answer for the film too.
    const std::string film = "http://localhost:" + port + "/film.mkv";
    server.serve_file("/film.mkv", rig::fixture_path("tiny.mkv"));
    proxy.serve_file(film, rig::fixture_path("tiny.mkv"));
    server.behave("/away", {.redirect = rig::Redirect{302, film}});
    server.serve_body("/",
                      proxy_page(kRefusedBothPlayersPage,
                                 {{"FILM", film}, {"NEAR", server.url("/film.mkv")}, {"AWAY", server.url("/away")}}),
                      "text/html");
    const std::filesystem::path names = sandbox.root() / "names-asked";
    std::vector<std::string> env = proxy_env(value);
    for (std::string& entry : rig::names_asked_env(names)) env.push_back(std::move(entry));

    const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 300s, env);
    expect_page_done(app, server);
    const std::string log = read_log(sandbox.data_dir());

    const std::string refusal = "the proxy in http_proxy is not used: " + std::string(why);
    for (const char* side : {"embedded", "external"}) {
      SCOPED_TRACE(side);
      const std::string name(side);
      EXPECT_EQ(first_report(server, name + "-film"),
                R"({"type":"error","message":"player-load: )" + refusal + R"("})");
      EXPECT_EQ(first_report(server, name + "-subtitle"),
                R"({"type":"error","message":"player-subtitle-add: )" + refusal + R"("})");
      EXPECT_NE(first_report(server, name + "-near").find(R"("reason":"eof")"), std::string::npos)
          << first_report(server, name + "-near") << log;
      EXPECT_NE(first_report(server, name + "-away").find(R"("reason":"error")"), std::string::npos)
          << first_report(server, name + "-away");
    }
    // Never through what FFmpeg would have read, never around the proxy: the
    // film came direct from the host that no_proxy names, and only so.
    EXPECT_EQ(proxy.requests().size(), 0u);
    EXPECT_FALSE(server.requests_for("/film.mkv").empty());
    for (const rig::RequestRecord& request : server.requests_for("/film.mkv")) {
      EXPECT_EQ(request.header("Host"), "127.0.0.1:" + port);
    }
    EXPECT_EQ(log.find("Failed to resolve hostname"), std::string::npos) << log;

    // The test's own hosts aside, no name asked holds a piece.
    const std::vector<std::string> pieces = rig::proxy_pieces(value);
    ASSERT_FALSE(pieces.empty());
    expect_no_name_asked_shows(names, pieces, {"127.0.0.1", "localhost"});
    expect_none_shown(server, log, pieces);
  }
}

// FILM and WEB are filled in by the test: the web view's own request for
// WEB, then a load in the embedded player and one in an external mpv, each
// until it ends.
constexpr std::string_view kBothPlayersPage = R"js(
const film = FILM;
await T.report("web", await fetch(WEB, { mode: "no-cors", cache: "no-store" })
    .then(() => "answered", (error) => "failed: " + error));
const embedded = T.next("player-ended", 60000);
T.send({ type: "player-load", url: film + "?embedded" });
await T.report("embedded", JSON.stringify(await embedded));
const external = T.until("player-ended", (event) => event.external === true, 60000);
T.send({ type: "external-open", player: "mpv", title: "A film" });
T.send({ type: "player-load", url: film + "?external", external: true });
await T.report("external", JSON.stringify(await external));
)js";

TEST(ProxySecrets, AFilmPlaysThroughAProxyThatAsksForAUserNameAndPasswordInEitherPlayer) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  prepare_both_players(sandbox);
  rig::TestHttpServer server;
  rig::TestHttpServer proxy;
  // The proxy answers for the address itself; going around it, the players
  // would ask a server that has no such film.
  const std::string film = "http://localhost:" + std::to_string(proxy.port()) + "/film.mkv";
  proxy.serve_file(film, rig::fixture_path("tiny.mkv"));
  // "annabel" and "s3cr@t/pw", the "@" and "/" escaped as they must be.
  proxy.behave(film, {.proxy_authorization = "Basic YW5uYWJlbDpzM2NyQHQvcHc="});
  const std::string value = "http://annabel:s3cr%40t%2Fpw@127.0.0.1:" + std::to_string(proxy.port());
  // The web view reads the proxy through its own library, and sends its
  // requests there too, the whole address on the request line; going around
  // it, it would ask the page's server.
  const std::string web = "http://localhost:" + std::to_string(server.port()) + "/web.txt";
  proxy.serve_body(web, "through the proxy", "text/plain");
  server.serve_body("/", proxy_page(kBothPlayersPage, {{"FILM", film}, {"WEB", web}}), "text/html");
  const std::filesystem::path names = sandbox.root() / "names-asked";
  std::vector<std::string> env = proxy_env(value);
  for (std::string& entry : rig::names_asked_env(names)) env.push_back(std::move(entry));

  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 180s, env);
  expect_page_done(app, server);
  const std::string log = read_log(sandbox.data_dir());
  EXPECT_EQ(first_report(server, "embedded"), R"({"type":"player-ended","reason":"eof","error":null})") << log;
  EXPECT_NE(first_report(server, "external").find(R"("reason":"eof")"), std::string::npos)
      << first_report(server, "external");

  // Each asked, and then got them.
  for (const char* side : {"?embedded", "?external"}) {
    SCOPED_TRACE(side);
    bool asked = false;
    bool answered = false;
    for (const rig::RequestRecord& request : proxy.requests()) {
      if (!request.target.ends_with(side)) continue;
      asked = asked || request.status == 407;
      answered = answered || request.status / 100 == 2;
    }
    EXPECT_TRUE(asked && answered) << log;
  }
  EXPECT_TRUE(server.requests_for("/film.mkv").empty());
  EXPECT_EQ(first_report(server, "web"), "answered");
  EXPECT_FALSE(proxy.requests_for(web).empty());
  EXPECT_TRUE(server.requests_for("/web.txt").empty());
  const std::vector<std::string> pieces = rig::proxy_pieces(value);
  expect_no_name_asked_shows(names, pieces, {});
  EXPECT_EQ(rig::shown_piece(log, pieces), "") << log;
  for (const std::string& event : reports(server, "event")) EXPECT_EQ(rig::shown_piece(event, pieces), "") << event;
}

// The data folder under a folder named as the proxy's user, as /home/NAME is
// for most people behind a company proxy; FILM is filled in by the test.
constexpr std::string_view kOwnDataPage = R"js(
const listed = T.next("download-state", 60000);
T.send({ type: "download-list" });
await T.report("folder", (await listed).folder);
const done = T.until("download-state", (event) => (event.jobs.find((job) => job.id === "f") || {}).state === "done",
                     120000);
T.send({ type: "download-add", jobs: [{ id: "f", title: "F", files: [{ url: FILM, path: "F/f.mkv", kind: "video" }] }] });
const job = (await done).jobs.find((job) => job.id === "f");
await T.report("video", job.video);
const tracks = T.until("player-tracks", (event) => event.tracks.length > 0, 60000);
const chapters = T.until("player-chapters", (event) => event.chapters.length > 0, 60000);
const ended = T.next("player-ended", 60000);
// Paused until its tracks and chapter have come: a film that ended before the
// player read them would list none, however slow the machine.
T.send({ type: "player-set", paused: true });
T.send({ type: "player-load", url: job.video });
await T.report("tracks", JSON.stringify(await tracks));
await T.report("chapters", JSON.stringify(await chapters));
T.send({ type: "player-set", paused: false });
await T.report("ended", JSON.stringify(await ended));
)js";

TEST(ProxySecrets, ThePagesOwnPathsAndTitlesComeAsTheyAreWhereTheyHoldTheUserName) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  sandbox.write_mpv_conf("ao=null\n");
  const std::filesystem::path data_home = sandbox.root() / "jsmith" / "data";
  const std::filesystem::path data_dir = data_home / "Palomerine Desktop";

  // A film whose audio track and chapter are named after the user.
  const std::filesystem::path film = sandbox.root() / "film.mkv";
  const std::filesystem::path chapters = sandbox.root() / "chapters.txt";
  write_file(chapters, ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=jsmith arrives\n");
  const rig::CommandResult made = rig::run_command(
      {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=64x64:rate=10:duration=1", "-f",
       "lavfi", "-i", "sine=sample_rate=48000:duration=1", "-f", "ffmetadata", "-i", chapters.string(), "-map", "0",
       "-map", "1", "-map_chapters", "2", "-metadata:s:a:0", "title=jsmith commentary", "-c:v", "libx264", "-preset",
       "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", film.string()},
      120s);
  ASSERT_TRUE(made.ok()) << made.err;

  rig::TestHttpServer server;
  server.serve_file("/film.mkv", film.string());
  server.serve_body("/", proxy_page(kOwnDataPage, {{"FILM", server.url("/film.mkv")}}), "text/html");
  // Well written: the downloads from 127.0.0.1 go direct, as no_proxy says.
  const std::string value = "http://jsmith:Winter2026@proxy.example:3128";
  std::vector<std::string> env = proxy_env(value);
  env.push_back("XDG_DATA_HOME=" + data_home.string());

  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 300s, env);
  expect_page_done(app, server);
  const std::string log = read_log(data_dir);

  // The folder and the path are the real ones, and the path plays.
  const std::filesystem::path video = data_dir / "downloads" / "F" / "f.mkv";
  EXPECT_EQ(first_report(server, "folder"), (data_dir / "downloads").string());
  EXPECT_EQ(first_report(server, "video"), video.string());
  EXPECT_TRUE(std::filesystem::exists(video));
  EXPECT_EQ(first_report(server, "ended"), R"({"type":"player-ended","reason":"eof","error":null})") << log;
  // The titles come as the file has them.
  EXPECT_NE(first_report(server, "tracks").find(R"("title":"jsmith commentary")"), std::string::npos)
      << first_report(server, "tracks");
  EXPECT_EQ(first_report(server, "chapters"),
            R"({"type":"player-chapters","chapters":[{"title":"jsmith arrives","startMs":0}]})");

  expect_no_secret_where_words_go(server, log, value, "winter2026");
  EXPECT_NE(log.find("***"), std::string::npos) << log;
  // The diagnostics name the log where it is, and the page's values as given.
  const std::string diagnostics = first_report(server, "diagnostics");
  const std::string log_file = (data_dir / "logs").string() + "/palomerine-desktop-";
  EXPECT_NE(diagnostics.find("\\nlog=" + log_file), std::string::npos) << diagnostics;
  EXPECT_NE(diagnostics.find(R"(\nweb=\"page\" server=\"none\"\n)"), std::string::npos) << diagnostics;
}

// Subtitle files the page hands over, each named as the user's file was: an
// address with user information, the proxy's user name, and a name longer
// than a title keeps.
constexpr std::string_view kSubtitleFilesPage = R"js(
const names = ["http://user:pw@Host.Example:8080/s.srt", "jsmith-notes.srt", "\u00c9pisode-".repeat(30) + ".srt"];
const data = btoa("1\n00:00:00,000 --> 00:10:00,000\nHi\n\n");
const restarted = T.until("player-event", (event) => event.name === "restart", 60000);
T.send({ type: "player-load", url: FILM });
await restarted;
// Paused, so that the film is still open when the files come.
T.send({ type: "player-set", paused: true });
const external = (event) => event.tracks.filter((track) => track.external);
const added = T.until("player-tracks", (event) => external(event).length === names.length, 60000);
for (const name of names) T.send({ type: "subtitle-file", name, data });
const tracks = await added;
await T.report("titles", tracks === null ? "none" : JSON.stringify(external(tracks).map((track) => track.title)));
const failed = T.until("error", (event) => event.message.startsWith("subtitle file "), 60000);
T.send({ type: "subtitle-file", name: "http://user:pw@Host.Example:8080/notes.txt", data });
await T.report("error", JSON.stringify(await failed));
)js";

TEST(ProxySecrets, ASubtitleFilesTitleIsItsNameAsThePageSentIt) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  sandbox.write_mpv_conf("ao=null\n");
  rig::TestHttpServer server;
  server.serve_file("/film.mkv", rig::fixture_path("red_25fps.mkv"));
  server.serve_body("/", proxy_page(kSubtitleFilesPage, {{"FILM", server.url("/film.mkv")}}), "text/html");
  const std::string value = "http://jsmith:Winter2026@proxy.example:3128";

  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 300s, proxy_env(value));
  expect_page_done(app, server);
  const std::string log = read_log(sandbox.data_dir());

  // Each title is the first 200 characters of the name, whatever they hold.
  std::string episodes;
  for (int i = 0; i < 25; ++i) episodes += "\xC3\x89pisode-";
  EXPECT_EQ(first_report(server, "titles"),
            R"(["http://user:pw@Host.Example:8080/s.srt","jsmith-notes.srt",")" + episodes + "\"]")
      << log;
  // A failure is a message: its name is redacted in the page's error and in
  // the log.
  EXPECT_EQ(first_report(server, "error"),
            R"({"type":"error","message":"subtitle file http://***@host.example:8080/notes.txt: not a subtitle file"})");
  EXPECT_EQ(log.find("user:pw"), std::string::npos) << log;

  expect_no_secret_where_words_go(server, log, value, "winter2026");
}

}  // namespace
}  // namespace palomerine::app::testing
