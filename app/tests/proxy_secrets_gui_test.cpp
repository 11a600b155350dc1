// proxy_secrets_gui_test.cpp: a proxy's user name and password, set in the
// environment the app starts with, as the embedded player meets them on this
// machine's libmpv. FFmpeg reads http_proxy itself, for https addresses too,
// and splits a value its own way: values that it misreads leave no piece of
// the user information in the log, the diagnostics or any event; a value that
// is well written takes the film through a proxy that asks for them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/tests/page_bridge.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/proxy_pieces.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// URLS is filled in by the test: each plays until it ends; then the page asks
// for the diagnostics.
constexpr std::string_view kPage = R"js(
for (const url of URLS) {
  const ended = T.until("player-ended", () => true, 60000);
  T.send({ type: "player-load", url });
  await T.report("ended", JSON.stringify(await ended));
}
const diagnostics = T.next("diagnostics", 60000);
T.send({ type: "diagnostics", web: "page", server: "none" });
await T.report("diagnostics", JSON.stringify(await diagnostics));
)js";

std::string page_with(const std::vector<std::string>& urls) {
  std::string list = "[";
  for (const std::string& url : urls) list += (list.size() > 1 ? ",\"" : "\"") + url + "\"";
  list += "]";
  std::string body(kPage);
  body.replace(body.find("URLS"), 4, list);
  return bridge_page(body);
}

// The page comes from 127.0.0.1, which no_proxy keeps away from the proxy;
// the player's addresses name "localhost", which goes through it.
std::vector<std::string> proxy_env(const std::string& value) {
  return {"http_proxy=" + value, "no_proxy=127.0.0.1"};
}

TEST(ProxySecrets, NoPieceOfAMisreadProxyReachesTheLogTheDiagnosticsOrThePage) {
  SKIP_WITHOUT_DISPLAY();
  const struct {
    const char* value;
    const char* read_as;  // the host FFmpeg takes from the value
  } kValues[] = {
      {"http://annabel:8080/s3cret@proxy.example:3128", "annabel"},
      {"http://annabel:7?s3cret@proxy.example:3128", "annabel"},
      {"http://annabel:k3y@s3cret:9/x@proxy.example:3128", "s3cret"},
  };
  for (const auto& c : kValues) {
    SCOPED_TRACE(c.value);
    AppSandbox sandbox;
    rig::TestHttpServer server;
    const std::string port = std::to_string(server.port());
    server.serve_body("/", page_with({"http://localhost:" + port + "/film.mkv", "https://localhost:" + port + "/film.mkv"}),
                      "text/html");
    const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 180s, proxy_env(c.value));
    expect_page_done(app, server);
    const std::string log = read_log(sandbox.data_dir());

    // Both loads failed at the proxy FFmpeg read, and the log says so.
    const std::vector<std::string> ended = reports(server, "ended");
    ASSERT_EQ(ended.size(), 2u) << log;
    for (const std::string& end : ended) EXPECT_NE(end.find(R"("reason":"error")"), std::string::npos) << end;
    EXPECT_NE(log.find("Failed to resolve hostname ***"), std::string::npos) << log;
    EXPECT_EQ(reports(server, "diagnostics").size(), 1u);

    const std::vector<std::string> pieces = rig::proxy_pieces(c.value);
    ASSERT_NE(std::find(pieces.begin(), pieces.end(), c.read_as), pieces.end());
    EXPECT_EQ(rig::shown_piece(log, pieces), "") << log;
    for (const std::string& event : reports(server, "event")) EXPECT_EQ(rig::shown_piece(event, pieces), "") << event;
    for (const std::string& diagnostics : reports(server, "diagnostics")) {
      EXPECT_EQ(rig::shown_piece(diagnostics, pieces), "") << diagnostics;
    }
  }
}

TEST(ProxySecrets, AFilmPlaysThroughAProxyThatAsksForAUserNameAndPassword) {
  SKIP_WITHOUT_DISPLAY();
  AppSandbox sandbox;
  rig::TestHttpServer server;
  rig::TestHttpServer proxy;
  // The proxy answers for the address itself; going around it, the player
  // would ask a server that has no such film.
  const std::string film = "http://localhost:" + std::to_string(proxy.port()) + "/film.mkv";
  proxy.serve_file(film, rig::fixture_path("tiny.mkv"));
  // "annabel" and "s3cr@t/pw", the "@" and "/" escaped as they must be.
  proxy.behave(film, {.proxy_authorization = "Basic YW5uYWJlbDpzM2NyQHQvcHc="});
  const std::string value = "http://annabel:s3cr%40t%2Fpw@127.0.0.1:" + std::to_string(proxy.port());
  server.serve_body("/", page_with({film}), "text/html");

  const rig::CommandResult app = run_app_on(sandbox, server.url("/"), {}, 180s, proxy_env(value));
  expect_page_done(app, server);
  const std::string log = read_log(sandbox.data_dir());
  EXPECT_EQ(first_report(server, "ended"), R"({"type":"player-ended","reason":"eof","error":null})") << log;

  // It asked, and then got them.
  bool asked = false;
  bool answered = false;
  for (const rig::RequestRecord& request : proxy.requests()) {
    asked = asked || request.status == 407;
    answered = answered || request.status / 100 == 2;
  }
  EXPECT_TRUE(asked && answered) << log;
  const std::vector<std::string> pieces = rig::proxy_pieces(value);
  EXPECT_EQ(rig::shown_piece(log, pieces), "") << log;
  for (const std::string& event : reports(server, "event")) EXPECT_EQ(rig::shown_piece(event, pieces), "") << event;
}

}  // namespace
}  // namespace palomerine::app::testing
