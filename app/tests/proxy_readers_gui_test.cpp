// proxy_readers_gui_test.cpp: the proxy variables as the programs the app
// starts or embeds read them, each in its own way, on this machine's web
// engine, libmpv, mpv and mpv's site helper hook: a value the app refuses
// reaches none of them, under any of the six names any of them reads; and
// the players' no_proxy is read as FFmpeg reads it, not as our own requests
// read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/proxy_page_checks.h"
#include "base/src/proxy_environment.h"
#include "tests/rig/fixtures.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// A stand-in site helper, first on PATH: mpv's hook runs `yt-dlp` on an
// address it failed to open. It notes its environment in RECORD, one
// "NAME=value" a line, and then fetches its last argument as Python reads
// the proxy variables (every name ending in "_proxy", in either case), and
// fails, as a helper that found no film does.
constexpr std::string_view kSiteHelper = R"py(#!/usr/bin/python3
import os, sys, urllib.request
with open(RECORD, "a") as record:
    record.write("".join(name + "=" + value + "\n" for name, value in os.environ.items()))
try:
    urllib.request.urlopen(sys.argv[-1], timeout=30).read()
except Exception:
    pass
sys.exit(1)
)py";

// The values of the variable `name` in the record, in every environment noted.
std::vector<std::string> recorded_values(const std::string& record, std::string_view name) {
  std::vector<std::string> values;
  const std::string start = std::string(name) + "=";
  std::size_t pos = 0;
  while (pos < record.size()) {
    std::size_t end = record.find('\n', pos);
    if (end == std::string::npos) end = record.size();
    const std::string line = record.substr(pos, end - pos);
    if (line.rfind(start, 0) == 0) values.push_back(line.substr(start.size()));
    pos = end + 1;
  }
  return values;
}

// FILM and AWAY are filled in by the test: the web view's own request for
// FILM, then AWAY, which is sent on to FILM, in an external mpv and in the
// embedded player, each until it ends.
constexpr std::string_view kEveryReaderPage = R"js(
const film = FILM, away = AWAY;
await T.report("web", await fetch(film, { mode: "no-cors", cache: "no-store" })
    .then(() => "answered", (error) => "failed: " + error));
const ending = async (external) => {
  const ended = T.until("player-ended", (event) => (event.external === true) === external, 60000);
  T.send({ type: "player-load", url: away, external });
  return JSON.stringify(await ended);
};
T.send({ type: "external-open", player: "mpv", title: "A film" });
await T.report("external", await ending(true));
await T.report("embedded", await ending(false));
)js";

// Values refused for their user information (an unescaped "@", "/" or "#"
// in the password, where readers differ on where the host starts), for an
// escape that stands for a control character, for a port out of range,
// under the six names the app's programs read between them (FFmpeg
// http_proxy; the web engine's library http_proxy, HTTP_PROXY, https_proxy
// and HTTPS_PROXY; Python all six); each run sets http_proxy, which every
// reader takes for an http address. Each program would read the values its
// own way: take them to the stand-in proxy, print them, look up a word of
// them, or go around the proxy. In their place each finds a proxy that
// fails. So the web view's request and both players' loads, sent on to a
// host that no_proxy does not name, fail: none reaches the film's server,
// none the stand-in proxy, and no piece of a value reaches the app's
// standard error (the web engine's too), the helper, the log, the
// diagnostics, any event or the resolver.
TEST(ProxyReaders, ARefusedValueReachesNoProgramTheAppStartsOrEmbeds) {
  SKIP_WITHOUT_DISPLAY();
  using Values = std::vector<std::pair<const char*, const char*>>;  // PORT: the stand-in proxy's port
  const Values kRuns[] = {
      {{"http_proxy", "http://annabel:k3y@s3cret@127.0.0.1:PORT"},
       {"HTTPS_PROXY", "http://jsmith:Sum/mer2026@127.0.0.1:PORT"},
       {"all_proxy", "http://mwilson:Aut#umn2026@127.0.0.1:PORT"}},
      {{"HTTP_PROXY", "http://hwalker:Nov/ember2026@127.0.0.1:PORT"},
       {"http_proxy", "http://kdavies:Harvest2026@127.0.0.1:99999"},
       {"https_proxy", "http://lmorgan:Sol%0Astice2026@127.0.0.1:PORT"},
       {"ALL_PROXY", "socks5h://pfisher:Quartz@Equinox2026@127.0.0.1:PORT"}},
  };
  for (const Values& written : kRuns) {
    SCOPED_TRACE(written.front().second);
    AppSandbox sandbox;
    prepare_both_players(sandbox);
    const std::filesystem::path record = sandbox.root() / "helper-environment";
    std::string helper(kSiteHelper);
    helper.replace(helper.find("RECORD"), 6, "\"" + record.string() + "\"");
    write_file(sandbox.bin() / "yt-dlp", helper);
    std::filesystem::permissions(sandbox.bin() / "yt-dlp", std::filesystem::perms::owner_all);

    rig::TestHttpServer server;
    rig::TestHttpServer proxy;
    rig::TestHttpServer films({.address = "127.0.0.2"});
    films.serve_file("/film.mkv", rig::fixture_path("tiny.mkv"));
    // The stand-in proxy would answer for the film too.
    proxy.serve_file(films.url("/film.mkv"), rig::fixture_path("tiny.mkv"));
    server.behave("/away", {.redirect = rig::Redirect{302, films.url("/film.mkv")}});
    server.serve_body("/", proxy_page(kEveryReaderPage, {{"FILM", films.url("/film.mkv")}, {"AWAY", server.url("/away")}}),
                      "text/html");

    std::vector<std::string> env = {"no_proxy=127.0.0.1"};
    std::vector<std::string> pieces;
    for (const auto& [name, value] : written) {
      std::string text = value;
      if (const std::size_t at = text.find("PORT"); at != std::string::npos) {
        text.replace(at, 4, std::to_string(proxy.port()));
      }
      env.push_back(std::string(name) + "=" + text);
      for (std::string& piece : rig::proxy_pieces(text)) pieces.push_back(std::move(piece));
    }
    ASSERT_FALSE(pieces.empty());
    const std::filesystem::path names = sandbox.root() / "names-asked";
    for (std::string& entry : rig::names_asked_env(names)) env.push_back(std::move(entry));

    const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 300s, env);
    expect_page_done(app, server);
    const std::string log = read_log(sandbox.data_dir());

    // Start-up refused each value, naming its variable.
    for (const auto& [name, value] : written) {
      EXPECT_NE(log.find("the proxy in " + std::string(name) + " is not used: "), std::string::npos) << name;
    }
    EXPECT_TRUE(first_report(server, "web").starts_with("failed: ")) << first_report(server, "web");
    for (const char* side : {"external", "embedded"}) {
      EXPECT_NE(first_report(server, side).find(R"("reason":"error")"), std::string::npos)
          << side << ": " << first_report(server, side);
    }
    EXPECT_EQ(films.requests().size(), 0u);
    EXPECT_EQ(proxy.requests().size(), 0u);

    // mpv ran the helper on the load it failed, and the helper found the
    // failing proxy under each name the run set.
    ASSERT_TRUE(std::filesystem::exists(record)) << log;
    const std::string environment = read_file(record);
    for (const auto& [name, value] : written) {
      const std::vector<std::string> values = recorded_values(environment, name);
      EXPECT_FALSE(values.empty()) << name;
      for (const std::string& value : values) EXPECT_EQ(value, base::kFailingProxy) << name;
    }

    EXPECT_EQ(rig::shown_piece(app.err, pieces), "") << app.err;
    EXPECT_EQ(rig::shown_piece(app.out, pieces), "") << app.out;
    EXPECT_EQ(rig::shown_piece(environment, pieces), "") << environment;
    // The web engine's processes run in its sandbox, where the stand-in
    // resolver is not at hand: the names they ask go unnoted.
    expect_no_name_asked_shows(names, pieces, {"127.0.0.1", "127.0.0.2", "localhost"});
    expect_none_shown(server, log, pieces);
  }
}

// FAR and NEAR are filled in by the test: each player in turn loads both,
// until the load fails at once or the film ends.
constexpr std::string_view kNoProxyPage = R"js(
const far = FAR, near = NEAR;
const outcome = async (url, external) => {
  const failed = T.until("error", (event) => event.message.startsWith("player-load: "), 60000);
  const ended = T.until("player-ended", (event) => (event.external === true) === external, 60000);
  T.send({ type: "player-load", url, external });
  return JSON.stringify(await Promise.race([failed, ended]));
};
for (const external of [false, true]) {
  const side = external ? "external" : "embedded";
  if (external) T.send({ type: "external-open", player: "mpv", title: "A film" });
  await T.report(side + "-far", await outcome(far, external));
  await T.report(side + "-near", await outcome(near, external));
}
)js";

// Under a refused http_proxy, the players' own reading of no_proxy decides
// which film fails at once: FFmpeg reads no ranges, and drops a leading "*."
// from a name. Our own requests read the same list as libcurl does: there
// the range names 127.0.0.2 and "*.localhost" names nothing. A film the
// range alone names fails at once with the refusal (FFmpeg would take it to
// the proxy), and one from "localhost" plays; never does a load the app let
// through end in "loading failed" at the failing proxy.
TEST(ProxyReaders, UnderARefusedValueThePlayersReadNoProxyAsFFmpegDoes) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  prepare_both_players(sandbox);
  rig::TestHttpServer server;
  rig::TestHttpServer proxy;
  rig::TestHttpServer films({.address = "127.0.0.2"});
  films.serve_file("/film.mkv", rig::fixture_path("tiny.mkv"));
  server.serve_file("/film.mkv", rig::fixture_path("tiny.mkv"));
  const std::string near = "http://localhost:" + std::to_string(server.port()) + "/film.mkv";
  server.serve_body("/", proxy_page(kNoProxyPage, {{"FAR", films.url("/film.mkv")}, {"NEAR", near}}), "text/html");
  const std::string value = "http://annabel:k3y@s3cret@127.0.0.1:" + std::to_string(proxy.port());

  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 300s,
                                            {"http_proxy=" + value, "no_proxy=127.0.0.1,127.0.0.0/8,*.localhost"});
  expect_page_done(app, server);
  const std::string log = read_log(sandbox.data_dir());

  for (const char* side : {"embedded", "external"}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(first_report(server, std::string(side) + "-far"),
              R"({"type":"error","message":"player-load: the proxy in http_proxy is not used: its user name and )"
              R"(password must write \"/\", \"?\", \"#\" and \"@\" as %2F, %3F, %23 and %40"})")
        << log;
    EXPECT_NE(first_report(server, std::string(side) + "-near").find(R"("reason":"eof")"), std::string::npos)
        << first_report(server, std::string(side) + "-near") << log;
  }
  EXPECT_EQ(films.requests().size(), 0u);
  EXPECT_EQ(proxy.requests().size(), 0u);
  EXPECT_FALSE(server.requests_for("/film.mkv").empty());
  expect_none_shown(server, log, rig::proxy_pieces(value));
}

}  // namespace
}  // namespace palomerine::app::testing
