// players_proxy_net_test.cpp: the embedded player on this machine's real
// libmpv (null outputs) under a proxy variable the app refuses. What the page
// hands it fails at once; what it opens by itself (here a redirect from a host
// that no_proxy names to one it does not) fails in FFmpeg before anything is
// looked up or asked, and never goes around the proxy. A value the app uses
// the player still reads itself.
#include <chrono>
#include <filesystem>
#include <variant>

#include <gtest/gtest.h>

#include "base/src/proxy_environment.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/player_startup.h"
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

// The reasons of the "player-ended" events so far, once `count` have come.
std::vector<std::string> end_reasons(const EventRecorder& recorder, std::size_t count) {
  std::vector<std::string> reasons;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (reasons.size() < count && std::chrono::steady_clock::now() < deadline) {
    reasons.clear();
    for (const bridge::Outbound& event : recorder.events()) {
      if (const auto* ended = std::get_if<bridge::Outbound::PlayerEnded>(&event.value)) {
        reasons.push_back(ended->reason);
      }
    }
    if (reasons.size() < count) recorder.wait_for(recorder.events().size() + 1, 1s);
  }
  return reasons;
}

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
