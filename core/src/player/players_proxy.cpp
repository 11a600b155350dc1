// players_proxy.cpp: our verdict on the proxy, as the players take it.
#include "core/src/player/players_proxy.h"

#include <stdlib.h>

#include "core/src/player/ffmpeg_no_proxy.h"

namespace palomerine::core::player {
namespace {

constexpr std::string_view kHttpProxy[] = {"http_proxy"};
// FFmpeg reads this one alone (never NO_PROXY), for every request anew, and
// an empty value is a list to it, one that names hosts ending in ".".
constexpr const char* kNoProxy = "no_proxy";

}  // namespace

constexpr base::ProxyVariables kPlayersProxyVariables{kHttpProxy, kHttpProxy, {}};

std::optional<std::string> players_proxy_refusal() {
  const std::optional<base::ProxyVariable> variable = base::proxy_variable("http", kPlayersProxyVariables);
  if (!variable) return std::nullopt;
  base::Result<base::ProxySetting, std::string> read = base::read_proxy(*variable);
  if (read.has_value()) return std::nullopt;
  return std::move(read).error();
}

bool players_take_proxy(std::string_view address) {
  const std::optional<std::string> host = ffmpeg_http_host(address);
  if (!host) return false;
  const char* no_proxy = ::getenv(kNoProxy);
  return no_proxy == nullptr || !ffmpeg_no_proxy_names(no_proxy, *host);
}

base::Failure player_proxy_failure(std::string_view address) {
  if (!players_take_proxy(address)) return {};
  return players_proxy_refusal();
}

}  // namespace palomerine::core::player
