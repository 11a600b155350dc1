// players_proxy_test.cpp: which addresses the players may not be handed
// under the environment's proxy variables: only a refused http_proxy, the one
// variable they read, stops them, for http and https alike, and only no_proxy,
// the one list they read, lets a host go direct, read as their FFmpeg reads
// it (not as our own requests do).
#include "core/src/player/players_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/rig/scoped_env.h"
#include "tests/rig/unusable_proxies.h"

namespace palomerine::core::player {
namespace {

// A "/" in the password: every reader would take the user name for the host.
constexpr const char* kRefused = "http://Quser:8080/Qpass@127.0.0.1:9";
constexpr const char* kRefusal =
    "the proxy in http_proxy is not used: its user name and password must write \"/\", \"?\", \"#\" and \"@\" as "
    "%2F, %3F, %23 and %40";
constexpr const char* kUsed = "http://jsmith:Winter2026@proxy.example:3128";

TEST(PlayersProxy, OnlyARefusedHttpProxyStopsAnAddressThatNoProxyLeavesToIt) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> set;
    const char* address;
    std::optional<std::string> failure;
  } kCases[] = {
      {"none set", {}, "https://cdn.example/v.mkv", std::nullopt},
      {"refused, http", {{"http_proxy", kRefused}}, "http://cdn.example/v.mkv", kRefusal},
      {"refused, https too", {{"http_proxy", kRefused}}, "https://cdn.example/v.mkv", kRefusal},
      // mpv opens only a lower-case scheme over http (the load plan lowers
      // it); in capitals FFmpeg knows no such protocol and asks no one.
      {"refused, scheme in capitals", {{"http_proxy", kRefused}}, "HTTPS://CDN.example/v.mkv", std::nullopt},
      {"used", {{"http_proxy", kUsed}}, "https://cdn.example/v.mkv", std::nullopt},
      {"empty is unset", {{"http_proxy", ""}}, "http://cdn.example/v.mkv", std::nullopt},
      // The players read no other proxy variable: these stay their own
      // requests' business.
      {"https_proxy refused", {{"https_proxy", kRefused}}, "https://cdn.example/v.mkv", std::nullopt},
      {"HTTPS_PROXY refused", {{"HTTPS_PROXY", kRefused}}, "https://cdn.example/v.mkv", std::nullopt},
      {"all_proxy refused", {{"all_proxy", kRefused}}, "http://cdn.example/v.mkv", std::nullopt},
      {"ALL_PROXY refused", {{"ALL_PROXY", kRefused}}, "http://cdn.example/v.mkv", std::nullopt},
      // no_proxy names the hosts that go direct, as FFmpeg reads the list and
      // takes the host from the address.
      {"no_proxy names it", {{"http_proxy", kRefused}, {"no_proxy", "example"}}, "http://cdn.example/v.mkv",
       std::nullopt},
      {"no_proxy names another", {{"http_proxy", kRefused}, {"no_proxy", "other.example"}},
       "http://cdn.example/v.mkv", kRefusal},
      {"no ranges", {{"http_proxy", kRefused}, {"no_proxy", "127.0.0.1,127.0.0.0/8"}}, "http://127.0.0.7:8/v",
       kRefusal},
      {"an address's end", {{"http_proxy", kRefused}, {"no_proxy", "0.0.7"}}, "http://127.0.0.7:8/v",
       std::nullopt},
      {"another case in the list", {{"http_proxy", kRefused}, {"no_proxy", "CDN.example"}},
       "http://cdn.example/v.mkv", kRefusal},
      {"another case in the address", {{"http_proxy", kRefused}, {"no_proxy", "cdn.example"}},
       "http://CDN.example/v.mkv", kRefusal},
      {"a *. name", {{"http_proxy", kRefused}, {"no_proxy", "*.cdn.example"}}, "http://cdn.example/v.mkv",
       std::nullopt},
      {"* inside the list", {{"http_proxy", kRefused}, {"no_proxy", "other.example,*"}}, "http://cdn.example/v",
       std::nullopt},
      {"the host after the last @", {{"http_proxy", kRefused}, {"no_proxy", "cdn.example"}},
       "http://cdn.example@other.example/v", kRefusal},
      {"an @ in the user name", {{"http_proxy", kRefused}, {"no_proxy", "cdn.example"}},
       "http://a@b@cdn.example/v", std::nullopt},
      {"an empty list names a host ending in .", {{"http_proxy", kRefused}, {"no_proxy", ""}},
       "http://cdn.example./v", std::nullopt},
      {"an empty list names no other", {{"http_proxy", kRefused}, {"no_proxy", ""}}, "http://cdn.example/v",
       kRefusal},
      // The players never read NO_PROXY: the host is not let through.
      {"only NO_PROXY names it", {{"http_proxy", kRefused}, {"NO_PROXY", "cdn.example"}}, "http://cdn.example/v.mkv",
       kRefusal},
      {"a local file", {{"http_proxy", kRefused}}, "/home/u/Downloads/F/f.mkv", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    rig::ProxyVariablesUnset unset;
    std::vector<std::unique_ptr<rig::ScopedEnv>> env;
    for (const auto& [name, value] : c.set) env.push_back(std::make_unique<rig::ScopedEnv>(name, value));
    EXPECT_EQ(player_proxy_failure(c.address), c.failure);
  }
}

// Every way a value goes wrong is refused for the players as for our own
// requests, with the same words.
TEST(PlayersProxy, TheRefusalIsTheOneOurOwnRequestsGive) {
  for (const rig::UnusableProxy& proxy : rig::kUnusableProxies) {
    SCOPED_TRACE(proxy.value);
    rig::ProxyVariablesUnset unset;
    const rig::ScopedEnv http_proxy("http_proxy", proxy.value);
    EXPECT_EQ(players_proxy_refusal(), rig::proxy_refusal("http_proxy", proxy));
    EXPECT_EQ(player_proxy_failure("https://cdn.example/v.mkv"), rig::proxy_refusal("http_proxy", proxy));
  }
  rig::ProxyVariablesUnset unset;
  EXPECT_EQ(players_proxy_refusal(), std::nullopt);
  const rig::ScopedEnv http_proxy("http_proxy", kUsed);
  EXPECT_EQ(players_proxy_refusal(), std::nullopt);
}

}  // namespace
}  // namespace palomerine::core::player
