// unusable_proxies.h: proxy variable values written so that no request can
// use them, one for each way a value goes wrong, with the reason the refusal
// gives. Every piece of these values' user names and passwords starts with
// "Q", so a test finds any of it in a text by that letter alone. And the
// environment cleared of the variables a request's proxy is read from.
#pragma once

#include <optional>
#include <string>

#include "tests/rig/scoped_env.h"

namespace palomerine::rig {

struct UnusableProxy {
  const char* value;
  const char* why;  // after "the proxy in <variable> is not used: "
};

inline constexpr const char* kDelimiters =
    "its user name and password must write \"/\", \"?\", \"#\" and \"@\" as %2F, %3F, %23 and %40";
inline constexpr const char* kEscapedControl =
    "an escape in its user name, password or host stands for a control character";

inline constexpr UnusableProxy kUnusableProxies[] = {
    {"foo://Qalice:Qsecret@127.0.0.1:9",
     "its scheme is none of http, https, socks, socks4, socks4a, socks5 and socks5h"},
    {"ftp.example:3128", "its scheme is none of http, https, socks, socks4, socks4a, socks5 and socks5h"},
    {"http://Qalice:Qsecret@:3128", "it names no host"},
    {"http://Qalice:Qsecret@127.0.0.1:65536", "its port is not a number from 1 to 65535"},
    {"http://Qalice:Qsecret@[::1:3128", "its IPv6 address is not well formed"},
    {"http://Qalice:Qsecret@127.0.0.1 :3128", "it holds white space or a control character"},
    {"Qalice:Qsecret@pro*xy:3128/", "its host is neither a name nor an address"},
    {"127.0.0.1:", "its port is not a number from 1 to 65535"},
    {"http://Qalice:Qsecret@127.0.0.1:0", "its port is not a number from 1 to 65535"},
    {"http://Qalice:Qse@cret@127.0.0.1:9", kDelimiters},
    // A "/", "?" or "#" in the password, as people type them: every reader
    // would take the user name for the proxy's host.
    {"http://Quser:8080/Qpass@127.0.0.1:9", kDelimiters},
    {"socks5h://Quser:77#Qpass@127.0.0.1:9", kDelimiters},
    {"https://Quser:5?Qpass@127.0.0.1:9", kDelimiters},
    {"http://Quser/Qpass@127.0.0.1:9", kDelimiters},
    // Escapes that decode to a control character.
    {"http://Quser:QPA%00SS@127.0.0.1:9", kEscapedControl},
    {"http://Quser:QPA%0ASS@127.0.0.1:9", kEscapedControl},
    {"socks5h://Qu%0Dser:Qpass@127.0.0.1:9", kEscapedControl},
};

// The text a request that `variable` holding `proxy` would take fails with.
inline std::string proxy_refusal(const std::string& variable, const UnusableProxy& proxy) {
  return "the proxy in " + variable + " is not used: " + proxy.why;
}

// Every variable a request's proxy is read from unset, no_proxy and NO_PROXY
// too, for as long as it lives: a test then sets the one it tries.
struct ProxyVariablesUnset {
  ScopedEnv http_proxy{"http_proxy", std::nullopt};
  ScopedEnv https_proxy{"https_proxy", std::nullopt};
  ScopedEnv https_proxy_upper{"HTTPS_PROXY", std::nullopt};
  ScopedEnv all_proxy{"all_proxy", std::nullopt};
  ScopedEnv all_proxy_upper{"ALL_PROXY", std::nullopt};
  ScopedEnv no_proxy{"no_proxy", std::nullopt};
  ScopedEnv no_proxy_upper{"NO_PROXY", std::nullopt};
};

}  // namespace palomerine::rig
