#include "base/src/environment_proxy.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/no_proxy.h"
#include "base/src/number_text.h"
#include "base/src/percent_encoding.h"
#include "base/src/unicode_space.h"
#include "base/src/url_input.h"

namespace palomerine::base {
namespace {

constexpr std::string_view kHttpVariables[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
constexpr std::string_view kHttpsVariables[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};

std::optional<ProxyVariable> first_set(std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    // The names are our own literals, each ending in a NUL.
    const char* value = ::getenv(name.data());
    if (value != nullptr && *value != '\0') return ProxyVariable{name, value};
  }
  return std::nullopt;
}

// The list of hosts that go direct; empty: none.
std::string no_proxy_list() {
  constexpr std::string_view kNames[] = {"no_proxy", "NO_PROXY"};
  std::optional<ProxyVariable> variable = first_set(kNames);
  return variable ? std::move(variable->value) : std::string();
}

// Where the authority starts: after the scheme and "://" when the value starts
// with them, else at its start.
std::size_t authority_start(std::string_view value) {
  const std::size_t scheme = scheme_length(value);
  return scheme != 0 && value.substr(scheme).starts_with("://") ? scheme + 3 : 0;
}

// The schemes libcurl takes for a proxy, in any case.
constexpr std::string_view kProxySchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

// Why a value is not used, each after "the proxy in <variable> is not used: ".
constexpr std::string_view kSpaceOrControl = "it holds white space or a control character";
constexpr std::string_view kUserinfoDelimiters =
    "its user name and password must write \"/\", \"?\", \"#\" and \"@\" as %2F, %3F, %23 and %40";
constexpr std::string_view kBadScheme = "its scheme is none of http, https, socks4, socks4a, socks5 and socks5h";
constexpr std::string_view kNoHost = "it names no host";
constexpr std::string_view kBadHost = "its host is neither a name nor an address";
constexpr std::string_view kBadIpv6 = "its IPv6 address is not well formed";
constexpr std::string_view kBadPort = "its port is not a number from 1 to 65535";

// libcurl finds a scheme in a proxy where one stands before ":" and "/"; we
// take it only before "://", and one of its proxy schemes alone. None: http.
std::optional<std::string_view> scheme_fault(std::string_view value) {
  const std::size_t scheme = scheme_length(value);
  if (scheme == 0 || !value.substr(scheme + 1).starts_with('/')) return std::nullopt;
  if (!value.substr(scheme).starts_with("://")) return kBadScheme;
  for (std::string_view known : kProxySchemes) {
    if (equals_ignoring_ascii_case(value.substr(0, scheme), known)) return std::nullopt;
  }
  return kBadScheme;
}

// A host name: letters, digits, "-", ".", "_" and "~", some of them perhaps
// percent-escaped, as libcurl decodes them.
bool is_host_name(std::string_view host) {
  const auto is_name_byte = [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; };
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] != '%') {
      if (!is_name_byte(host[i])) return false;
      continue;
    }
    const std::optional<char> escaped = percent_escape_at(host, i);
    if (!escaped || !is_name_byte(*escaped)) return false;
    i += 2;
  }
  return true;
}

// "[address]" or "[address%25zone]", the zone as a host name.
bool is_ipv6_literal(std::string_view bracketed) {
  const std::size_t zone = bracketed.find("%25");
  if (zone == std::string_view::npos) return normal_ipv6_host(bracketed).has_value();
  const std::string_view zone_id = bracketed.substr(zone + 3, bracketed.size() - zone - 4);
  return !zone_id.empty() && is_host_name(zone_id) &&
         normal_ipv6_host(std::string(bracketed.substr(0, zone)) + "]").has_value();
}

// What is wrong in a proxy's host and port (the authority without its user
// information); none when both are well formed. An empty port is none, as
// libcurl reads it.
std::optional<std::string_view> host_port_fault(std::string_view host_port) {
  std::string_view port;
  if (host_port.starts_with('[')) {
    const std::size_t close = host_port.find(']');
    if (close == std::string_view::npos || !is_ipv6_literal(host_port.substr(0, close + 1))) return kBadIpv6;
    port = host_port.substr(close + 1);
    if (!port.empty() && !port.starts_with(':')) return kBadIpv6;
  } else {
    const std::size_t colon = host_port.find(':');
    const std::string_view host = host_port.substr(0, colon);
    // An IPv6 address without its brackets ("::1", "fe80::1:3128").
    const auto is_ipv6_byte = [](char c) { return is_ascii_hex(c) || c == ':' || c == '.'; };
    if (std::count(host_port.begin(), host_port.end(), ':') > 1 &&
        std::all_of(host_port.begin(), host_port.end(), is_ipv6_byte)) {
      return kBadIpv6;
    }
    if (host.empty()) return kNoHost;
    if (!is_host_name(host)) return kBadHost;
    port = host_port.substr(host.size());
  }
  if (port.size() > 1 && read_decimal_up_to(port.substr(1), 65535, PlusSign::Refused).value_or(0) == 0) {
    return kBadPort;
  }
  return std::nullopt;
}

Result<ProxySetting, std::string> not_used(const ProxyVariable& variable, std::string_view why) {
  return unexpected("the proxy in " + std::string(variable.name) + " is not used: " + std::string(why));
}

}  // namespace

std::optional<ProxyVariable> proxy_variable(std::string_view scheme) {
  if (scheme == "http") return first_set(kHttpVariables);
  if (scheme == "https") return first_set(kHttpsVariables);
  return std::nullopt;
}

std::optional<std::string_view> proxy_userinfo(std::string_view value) {
  const std::size_t authority = authority_start(value);
  const std::size_t at = value.rfind('@');
  if (at == std::string_view::npos || at < authority) return std::nullopt;
  return value.substr(authority, at - authority);
}

std::vector<std::string> proxy_variable_values() {
  constexpr std::string_view kSuffix = "_proxy";
  std::vector<std::string> values;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    const std::size_t equals = variable.find('=');
    if (equals == std::string_view::npos || equals + 1 == variable.size()) continue;
    const std::string_view name = variable.substr(0, equals);
    if (name.size() < kSuffix.size() || equals_ignoring_ascii_case(name, "no_proxy")) continue;
    if (!equals_ignoring_ascii_case(name.substr(name.size() - kSuffix.size()), kSuffix)) continue;
    values.emplace_back(variable.substr(equals + 1));
  }
  return values;
}

Result<ProxySetting, std::string> read_proxy(const ProxyVariable& variable) {
  const std::string_view value = variable.value;
  if (has_control_character(value) || has_unicode_space(value)) return not_used(variable, kSpaceOrControl);
  const std::optional<std::string_view> userinfo = proxy_userinfo(value);
  if (userinfo && userinfo->find_first_of("/?#@") != std::string_view::npos) {
    return not_used(variable, kUserinfoDelimiters);
  }
  if (const std::optional<std::string_view> fault = scheme_fault(value)) return not_used(variable, *fault);
  const std::size_t authority = authority_start(value);
  const std::size_t host = userinfo ? authority + userinfo->size() + 1 : authority;
  // libcurl ends the authority at its first "/", "?" or "#" and passes over
  // what follows.
  const std::string_view host_port = value.substr(host, value.find_first_of("/?#", host) - host);
  if (const std::optional<std::string_view> fault = host_port_fault(host_port)) return not_used(variable, *fault);
  if (!userinfo) return ProxySetting{std::string(value), std::nullopt};
  return ProxySetting{std::string(value.substr(0, authority)) + std::string(value.substr(host)),
                      std::string(*userinfo)};
}

Result<ProxySetting, std::string> environment_proxy(std::string_view scheme, std::string_view host) {
  if (no_proxy_names(no_proxy_list(), host)) return ProxySetting{};
  const std::optional<ProxyVariable> variable = proxy_variable(scheme);
  if (!variable) return ProxySetting{};
  return read_proxy(*variable);
}

}  // namespace palomerine::base
