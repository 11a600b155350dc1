// environment_proxy.h: the proxy a request takes from the environment, read
// here and not by libcurl, no_proxy included. libcurl quotes its proxy in
// error texts, which go to the log and to the page, so the HTTP client gives
// it the proxy's address alone and the user name and password in an option
// of their own. Any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.h"

namespace palomerine::base {

struct ProxyVariable {
  std::string_view name;
  std::string value;
};

// The variables a program takes its proxy from, each list in the order it
// tries them; an empty variable is passed over. Their values are read as the
// user set them (proxy_environment.h). The lists are static arrays
// of literals: a ProxyVariable's name points into them.
struct ProxyVariables {
  std::span<const std::string_view> http;      // for http addresses
  std::span<const std::string_view> https;     // for https addresses
  std::span<const std::string_view> no_proxy;  // the list of hosts that go direct
};

// libcurl's, which our own requests take: for http only http_proxy (never
// HTTP_PROXY, which a web server sets from a request's "Proxy" header for
// the programs it runs), for https https_proxy, then HTTPS_PROXY; then
// all_proxy and ALL_PROXY for both; no_proxy, then NO_PROXY.
extern const ProxyVariables kCurlProxyVariables;

// The variable naming the proxy of a request with this scheme, as
// `variables` says. None: no proxy (also for schemes other than http and
// https).
std::optional<ProxyVariable> proxy_variable(std::string_view scheme,
                                            const ProxyVariables& variables = kCurlProxyVariables);

struct ProxySetting {
  std::string address;  // the proxy without its user information; empty: none
  // "user[:password]" as written, escapes kept: libcurl decodes it as it
  // decodes an address's user information.
  std::optional<std::string> userinfo;
};

// The user information of a proxy variable's value: what stands between the
// start of its authority and the value's last "@"; none without an "@"
// there. The authority starts after the scheme, its ":" and one to three "/"
// when the value starts with them (a scheme being what libcurl takes for one
// in a proxy), else at the value's start. Readers split a value differently
// (libcurl ends the user information at its first "@" or at a "/", "?" or
// "#", and takes what follows for the host; FFmpeg at the last "@"), but all
// that the user wrote there is a user name and password.
std::optional<std::string_view> proxy_userinfo(std::string_view value);

// A proxy variable's value, read as libcurl reads a proxy (its URL parser,
// with the flags it uses for one) and judged as libcurl then judges it: a
// scheme it takes for a proxy (http, https, socks, socks4, socks4a, socks5,
// socks5h in any case; none reads as http), a host and a port. What libcurl
// would use is used, split at the user information (proxy_userinfo); what
// it would refuse, or pass over to go direct, is refused here. Our own rules
// stand where libcurl checks nothing or has no one verdict: no white space
// or control character anywhere, no port 0, no "/", "?", "#" or "@" in the
// user information, where readers differ, and no escape in the user name,
// password, host or zone that decodes to a control character (C0, DEL or
// C1: libcurl fails on some, sends some to the proxy and goes around it for
// others). The refusal's text names the variable and what is wrong, and
// nothing of the value.
Result<ProxySetting, std::string> read_proxy(const ProxyVariable& variable);

// read_proxy's refusal: kProxyRefusalStart, the variable's name,
// kProxyRefusalMiddle and one of proxy_refusal_reasons().
inline constexpr std::string_view kProxyRefusalStart = "the proxy in ";
inline constexpr std::string_view kProxyRefusalMiddle = " is not used: ";

// Every reason read_proxy's refusal gives after "the proxy in <variable> is
// not used: ", each once: our own, and libcurl's text for each code of its
// URL parser that a value can meet and ours do not name (a code no value
// here can meet, such as running out of memory, gives its text too, but is
// not listed). None holds anything of a value.
std::span<const std::string> proxy_refusal_reasons();

// The proxy of a request with this scheme to this host (as no_proxy_names
// takes it), for a program that reads `variables`: none for a host that
// their list of hosts names, whatever the proxy variables hold; else none,
// or read_proxy's.
Result<ProxySetting, std::string> environment_proxy(std::string_view scheme, std::string_view host,
                                                    const ProxyVariables& variables = kCurlProxyVariables);

}  // namespace palomerine::base
