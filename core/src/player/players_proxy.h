// players_proxy.h: what both players are told of the proxy. libmpv's FFmpeg
// and the external mpv read the environment themselves: http_proxy alone,
// for http and https addresses alike (and only a value that starts with
// "http://"), and no_proxy alone, in a reading of their own
// (ffmpeg_no_proxy.h), for the hosts that go direct. A value of http_proxy
// that our own reading uses, they read as before. One it refuses
// (base::read_proxy) reaches neither player: an address a player is handed
// whose host FFmpeg's reading of no_proxy leaves to the proxy fails at once
// with the refusal, and each player is given base::kFailingProxy in its
// place (start-up has put it in the environment too), so that what it opens
// by itself (a redirect, a playlist's entries, a stream's segments) fails
// and never goes around the proxy. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/src/environment_proxy.h"
#include "base/src/result.h"

namespace palomerine::core::player {

// The proxy variable the players read, as FFmpeg reads it: http_proxy for
// both schemes. Their list of hosts that go direct is not read through it:
// FFmpeg reads no_proxy otherwise than libcurl (ffmpeg_no_proxy.h).
extern const base::ProxyVariables kPlayersProxyVariables;

// mpv's option that FFmpeg reads in place of http_proxy; under a refused
// value each player is given base::kFailingProxy there.
inline constexpr std::string_view kProxyOption = "http-proxy";

// The refusal of http_proxy (read_proxy's text, which names the variable and
// quotes nothing of its value); none when it is unset, empty or used.
std::optional<std::string> players_proxy_refusal();

// Whether the players' FFmpeg takes `address` to the proxy it is told (or
// reads): an http or https address whose host (ffmpeg_http_host) the
// no_proxy variable, read as FFmpeg reads it (ffmpeg_no_proxy_names), does
// not name.
bool players_take_proxy(std::string_view address);

// For an address a player is to open: the refusal, when http_proxy is
// refused and the players take the address to the proxy; else none (a local
// path too).
base::Failure player_proxy_failure(std::string_view address);

}  // namespace palomerine::core::player
