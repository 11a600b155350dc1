// proxy_environment.h: the proxy variables as the user set them, and the
// failing proxy that stands in the process's environment for each value we
// refuse. The programs we start or embed read the proxy variables
// themselves, each in its own way: the players' FFmpeg, mpv's scripts and the
// site helper they run, the web engine's processes through GLib and
// libproxy. A value we refuse must reach none of them (they would print it,
// look up a word of its password, send it, or go around the proxy to where
// it leads), so start-up puts kFailingProxy in its place before any thread
// runs, and every later reader and child inherits that. Our own reading
// (environment_proxy.h) and the log's mask keep the value as the user wrote
// it. Any thread, but replace_refused_proxies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomerine::base {

// A proxy on port 0: FFmpeg refuses it before it looks up or connects to
// anything ("tcp: Port missing in uri"), and a connection to it is refused
// at once (Python, GLib, libcurl): every request through it fails, none goes
// around it.
inline constexpr std::string_view kFailingProxy = "http://127.0.0.1:0";

struct NamedProxyValue {
  std::string name;
  std::string value;
};

// Whether a variable of this name names a proxy: its name ends in "_proxy" in
// any case (http_proxy, HTTPS_PROXY, all_proxy, ftp_proxy...), but no_proxy,
// which names hosts.
bool is_proxy_variable_name(std::string_view name);

// Judges every proxy variable of the environment with read_proxy and puts
// kFailingProxy in place of each value it refuses; returns the refusals, in
// the environment's order. Only for the first step of main, before any
// thread starts: it changes the environment, which no other thread may read
// meanwhile. A second call changes nothing.
std::vector<std::string> replace_refused_proxies();

// The value of the variable `name` as the user set it: the one a
// replacement took out, else the environment's; none when unset.
std::optional<std::string> user_proxy_value(std::string_view name);

// Every proxy variable that holds a value, as the user set it, in the
// environment's order.
std::vector<NamedProxyValue> user_proxy_variables();

}  // namespace palomerine::base
