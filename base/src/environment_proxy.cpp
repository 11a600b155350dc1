#include "base/src/environment_proxy.h"

#include <stdlib.h>
#include <unistd.h>

#include <span>

#include "base/src/ascii_case.h"
#include "base/src/no_proxy.h"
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
  const std::optional<std::string_view> userinfo = proxy_userinfo(value);
  if (!userinfo) return ProxySetting{std::string(value), std::nullopt};
  const std::size_t authority = static_cast<std::size_t>(userinfo->data() - value.data());
  const std::size_t at = authority + userinfo->size();
  if (userinfo->find_first_of("/?#@") != std::string_view::npos) {
    return unexpected("the proxy in " + std::string(variable.name) +
                      " is not used: its user name and password must write \"/\", \"?\", \"#\" and \"@\" as "
                      "%2F, %3F, %23 and %40");
  }
  return ProxySetting{std::string(value.substr(0, authority)) + std::string(value.substr(at + 1)),
                      std::string(*userinfo)};
}

Result<ProxySetting, std::string> environment_proxy(std::string_view scheme, std::string_view host) {
  if (no_proxy_names(no_proxy_list(), host)) return ProxySetting{};
  const std::optional<ProxyVariable> variable = proxy_variable(scheme);
  if (!variable) return ProxySetting{};
  return read_proxy(*variable);
}

}  // namespace palomerine::base
