// players_proxy_net_test.cpp: the embedded player on this machine's real
// libmpv (null outputs) under a proxy variable the app refuses. What the page
// hands it fails at once; what it opens by itself (here a redirect from a host
// that no_proxy names to one it does not) fails in FFmpeg before anything is
// looked up or asked, and never goes around the proxy. A value the app uses
// the player still reads itself. Which hosts go direct is FFmpeg's reading of
// no_proxy, held here against the library's own choice.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/proxy_environment.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/player_startup.h"
#include "core/src/player/ffmpeg_no_proxy.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/players_proxy.h"
#include "core/tests/mpv_test_support.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/scoped_env.h"
#include "tests/rig/unusable_proxies.h"

namespace palomerine::core::player {
namespace {

using namespace std::chrono_literals;
using testing::EventRecorder;

std::unique_ptr<embedded::Player> real_player(EventRecorder& recorder) {
  return testing::start_real_player(testing::real_player_inputs(recorder.sink()));
}

// The reasons of the "player-ended" events so far.
std::vector<std::string> end_reasons_now(const EventRecorder& recorder) {
  std::vector<std::string> reasons;
  for (const bridge::Outbound& event : recorder.events()) {
    if (const auto* ended = std::get_if<bridge::Outbound::PlayerEnded>(&event.value)) {
      reasons.push_back(ended->reason);
    }
  }
  return reasons;
}

// The reasons of the "player-ended" events so far, once `count` have come.
std::vector<std::string> end_reasons(const EventRecorder& recorder, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::vector<std::string> reasons = end_reasons_now(recorder);
  while (reasons.size() < count && std::chrono::steady_clock::now() < deadline) {
    recorder.wait_for(recorder.events().size() + 1, 1s);
    reasons = end_reasons_now(recorder);
  }
  return reasons;
}

// What became of the page's load of `url`: the text player_load refused it
// with at once, else the reason of the "player-ended" event it ended with.
std::string load_outcome(embedded::Player& player, const EventRecorder& recorder, const std::string& url) {
  const downloads::DownloadsShared downloads;
  const std::size_t ended = end_reasons_now(recorder).size();
  if (base::Failure refused = player_load(player, {.url = url}, downloads)) return *refused;
  const std::vector<std::string> reasons = end_reasons(recorder, ended + 1);
  return reasons.size() > ended ? reasons[ended] : "no end";
}

// Three loopback hosts, each serving the film: 127.0.0.1 (also "localhost"
// and other spellings), 127.0.0.2 and ::1.
struct FilmHosts {
  FilmHosts() {
    for (rig::TestHttpServer* server : {&first, &second, &ipv6}) {
      server->serve_file("/film.mkv", rig::fixture_path("tiny.mkv"));
    }
  }
  enum Which { First, Second, Ipv6 };
  // The address of `path` on `which` under the host `host` as written (user
  // information and all).
  std::string address(Which which, std::string_view host, std::string_view path) const {
    const rig::TestHttpServer& server = which == First ? first : which == Second ? second : ipv6;
    return "http://" + std::string(host) + ":" + std::to_string(server.port()) + std::string(path);
  }
  std::size_t requests() const { return first.requests().size() + second.requests().size() + ipv6.requests().size(); }
  void clear_requests() {
    for (rig::TestHttpServer* server : {&first, &second, &ipv6}) server->clear_requests();
  }

  rig::TestHttpServer first;
  rig::TestHttpServer second{{.address = "127.0.0.2"}};
  rig::TestHttpServer ipv6{{.address = "::1"}};
};

TEST(PlayersProxy, UnderARefusedProxyThePlayerOpensNothingThroughIt) {
  rig::TestHttpServer server;
  rig::TestHttpServer proxy;
  server.serve_file("/film.mkv", rig::fixture_path("tiny.mkv"));
  // 127.0.0.1 goes direct; "localhost" would go through the proxy, which
  // answers for the address itself.
  const std::string through_proxy = "http://localhost:" + std::to_string(server.port()) + "/film.mkv";
  proxy.serve_file(through_proxy, rig::fixture_path("tiny.mkv"));
  server.behave("/away", {.redirect = rig::Redirect{302, through_proxy}});
  // An "@" in the password: our own reading ends the user information at the
  // first "@", FFmpeg's at the last, which would take the stand-in for the
  // proxy.
  const rig::UnusableProxy refused{"http://annabel:k3y@s3cret@127.0.0.1:9", rig::kDelimiters};
  const std::string value = "http://annabel:k3y@s3cret@127.0.0.1:" + std::to_string(proxy.port());
  rig::ProxyVariablesUnset unset;
  const rig::ScopedEnv http_proxy("http_proxy", value);
  const rig::ScopedEnv no_proxy("no_proxy", "127.0.0.1");

  EventRecorder recorder;
  const std::unique_ptr<embedded::Player> player = real_player(recorder);
  ASSERT_TRUE(player);
  EXPECT_EQ(embedded::read_string_property(*player->api, "http-proxy"), std::string(base::kFailingProxy));
  const downloads::DownloadsShared downloads;

  // Handed by the page: refused at once, nothing sent to libmpv.
  EXPECT_EQ(player_load(*player, {.url = through_proxy}, downloads), rig::proxy_refusal("http_proxy", refused));
  // A host that no_proxy names plays as before.
  ASSERT_EQ(player_load(*player, {.url = server.url("/film.mkv")}, downloads), std::nullopt);
  EXPECT_EQ(end_reasons(recorder, 1), std::vector<std::string>{"eof"});
  // Sent on from there to a host that it does not name: FFmpeg takes the
  // proxy it was told, which fails before anything is looked up or asked.
  ASSERT_EQ(player_load(*player, {.url = server.url("/away")}, downloads), std::nullopt);
  EXPECT_EQ(end_reasons(recorder, 2), (std::vector<std::string>{"eof", "error"}));

  EXPECT_EQ(server.requests_for("/away").size(), 1u);
  EXPECT_TRUE(proxy.requests().empty());
  // The film was asked for direct only, never by the redirect's name.
  for (const rig::RequestRecord& request : server.requests_for("/film.mkv")) {
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  }
}

// A no_proxy list and the loads made under it, each by a player started for
// the list: the players' environment is not changed while they run.
struct NoProxyRound {
  std::optional<std::string> no_proxy;
  std::optional<std::string> no_proxy_upper;
  struct Load {
    FilmHosts::Which server;
    const char* host;  // as the address writes it
    bool direct;       // whether FFmpeg goes to it direct
  };
  std::vector<Load> loads;
};

// Lists that FFmpeg reads otherwise than libcurl: a range and a name in
// another case name nothing; "*." names and "*" inside the list do, as the
// end of a name or address does. The hosts: written as addresses in other
// forms, with user information, in brackets, and beyond ASCII (which mpv
// escapes before FFmpeg reads the host); a direct one always resolves here.
const std::vector<NoProxyRound>& no_proxy_rounds() {
  using enum FilmHosts::Which;
  static const auto& rounds = *new std::vector<NoProxyRound>{
      {"127.0.0.0/8,LOCALHOST",
       std::nullopt,
       {{First, "127.0.0.1", false}, {Second, "127.0.0.2", false}, {First, "localhost", false},
        {First, "LOCALHOST", true}}},
      {"*.localhost,0.0.2",
       std::nullopt,
       {{First, "localhost", true},
        {Second, "127.0.0.2", true},
        {First, "127.0.0.1", false},
        {Second, "127.0.2", false},
        {First, "u@s@localhost", true},
        {First, "localhost@127.0.0.1", false},
        {First, "localhost:1\\@127.0.0.1", false}}},
      {"example.com,*", std::nullopt, {{First, "localhost", true}, {Second, "127.0.0.2", true}, {Ipv6, "[::1]", true}}},
      {"1 ::1,b\xC3\xBC.localhost",
       std::nullopt,
       {{First, "127.1", true},
        {First, "0x7f.1", true},
        {First, "localhost", false},
        {Ipv6, "[::1]", true},
        {First, "b\xC3\xBC.localhost", false}}},
      {"x\tlocalhost, [::1]", std::nullopt, {{First, "localhost", false}, {Ipv6, "[::1]", false}}},
      {"", std::nullopt, {{First, "localhost", false}}},
      {std::nullopt, "localhost", {{First, "localhost", false}}},
  };
  return rounds;
}

// What a test checks of one load: its address, what became of the page's
// load of it, and its row.
using LoadCheck = std::function<void(const std::string& address, const std::string& outcome,
                                     const NoProxyRound::Load& load)>;

// Loads each round's addresses, each on a player started for the round
// under its lists, and hands each load's outcome to `check`.
void run_rounds(FilmHosts& hosts, std::string_view path, const LoadCheck& check) {
  for (const NoProxyRound& round : no_proxy_rounds()) {
    SCOPED_TRACE("no_proxy " + round.no_proxy.value_or("unset"));
    const rig::ScopedEnv no_proxy("no_proxy", round.no_proxy);
    const rig::ScopedEnv no_proxy_upper("NO_PROXY", round.no_proxy_upper);
    EventRecorder recorder;
    const std::unique_ptr<embedded::Player> player = real_player(recorder);
    ASSERT_TRUE(player);
    for (const NoProxyRound::Load& load : round.loads) {
      const std::string address = hosts.address(load.server, load.host, path);
      SCOPED_TRACE(address);
      check(address, load_outcome(*player, recorder, address), load);
    }
  }
}

// The library's verdict against ours: under a stand-in proxy that works,
// whether FFmpeg asked it for each address or went direct.
TEST(PlayersProxy, FfmpegGoesDirectToTheHostsOurReadingOfNoProxyNames) {
  FilmHosts hosts;
  rig::TestHttpServer proxy;
  rig::ProxyVariablesUnset unset;
  const rig::ScopedEnv http_proxy("http_proxy", proxy.origin());
  // Served by no one, so that each load ends at once: only who was asked
  // counts.
  run_rounds(hosts, "/absent.mkv", [&](const std::string& address, const std::string& outcome,
                                       const NoProxyRound::Load& load) {
    EXPECT_EQ(outcome, "error");
    const bool asked_proxy = !proxy.requests().empty();
    EXPECT_NE(asked_proxy, hosts.requests() > 0) << "asked the proxy and a host, or neither";
    EXPECT_EQ(!asked_proxy, load.direct);
    EXPECT_EQ(players_take_proxy(address), asked_proxy)
        << "FFmpeg's host: " << ffmpeg_http_host(address).value_or("none");
    proxy.clear_requests();
    hosts.clear_requests();
  });
}

// Under a refused proxy each load plays to its end from a host FFmpeg would
// go to direct, and is refused at once where it would take the failing
// proxy: none ends as a failed load.
TEST(PlayersProxy, UnderARefusedProxyALoadPlaysOrIsRefusedAtOnce) {
  FilmHosts hosts;
  const rig::UnusableProxy refused{"http://Quser:8080/Qpass@127.0.0.1:9", rig::kDelimiters};
  rig::ProxyVariablesUnset unset;
  const rig::ScopedEnv http_proxy("http_proxy", refused.value);
  const std::string refusal = rig::proxy_refusal("http_proxy", refused);
  run_rounds(hosts, "/film.mkv", [&](const std::string&, const std::string& outcome, const NoProxyRound::Load& load) {
    EXPECT_EQ(outcome, load.direct ? "eof" : refusal);
    EXPECT_EQ(hosts.requests() > 0, load.direct);
    hosts.clear_requests();
  });
}

TEST(PlayersProxy, AValueTheAppUsesThePlayerReadsItselfAsBefore) {
  rig::ProxyVariablesUnset unset;
  const rig::ScopedEnv http_proxy("http_proxy", "http://jsmith:Winter2026@proxy.example:3128");
  EventRecorder recorder;
  const std::unique_ptr<embedded::Player> player = real_player(recorder);
  ASSERT_TRUE(player);
  EXPECT_EQ(embedded::read_string_property(*player->api, "http-proxy"), "");
}

}  // namespace
}  // namespace palomerine::core::player
