// players_proxy.cpp: our verdict on the proxy, as the players take it.
#include "core/src/player/players_proxy.h"

#include "base/src/http_redirect.h"

namespace palomerine::core::player {
namespace {

constexpr std::string_view kHttpProxy[] = {"http_proxy"};
constexpr std::string_view kNoProxy[] = {"no_proxy"};

}  // namespace

constexpr base::ProxyVariables kPlayersProxyVariables{kHttpProxy, kHttpProxy, kNoProxy};

std::optional<std::string> players_proxy_refusal() {
  const std::optional<base::ProxyVariable> variable = base::proxy_variable("http", kPlayersProxyVariables);
  if (!variable) return std::nullopt;
  base::Result<base::ProxySetting, std::string> read = base::read_proxy(*variable);
  if (read.has_value()) return std::nullopt;
  return std::move(read).error();
}

base::Failure player_proxy_failure(std::string_view address) {
  const std::optional<base::HttpAuthority> authority = base::http_authority(address);
  if (!authority) return {};
  base::Result<base::ProxySetting, std::string> proxy =
      base::environment_proxy(authority->scheme, authority->host, kPlayersProxyVariables);
  if (proxy.has_value()) return {};
  return std::move(proxy).error();
}

}  // namespace palomerine::core::player
