#include "base/src/proxy_environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>

#include "base/src/ascii_case.h"
#include "base/src/environment_proxy.h"

namespace palomerine::base {
namespace {

// The values replace_refused_proxies took out of the environment. Set once,
// before any thread runs, and never changed or destroyed after: every thread
// reads it without a lock.
const std::vector<NamedProxyValue>* g_replaced = nullptr;

const NamedProxyValue* replaced(std::string_view name) {
  if (g_replaced == nullptr) return nullptr;
  const auto found = std::find_if(g_replaced->begin(), g_replaced->end(),
                                  [&](const NamedProxyValue& variable) { return variable.name == name; });
  return found == g_replaced->end() ? nullptr : &*found;
}

// The proxy variables of the environment as it stands now.
std::vector<NamedProxyValue> environment_proxy_variables() {
  std::vector<NamedProxyValue> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals + 1 == text.size()) continue;
    const std::string_view name = text.substr(0, equals);
    if (is_proxy_variable_name(name)) variables.push_back({std::string(name), std::string(text.substr(equals + 1))});
  }
  return variables;
}

}  // namespace

bool is_proxy_variable_name(std::string_view name) {
  constexpr std::string_view kSuffix = "_proxy";
  if (name.size() < kSuffix.size() || equals_ignoring_ascii_case(name, "no_proxy")) return false;
  return equals_ignoring_ascii_case(name.substr(name.size() - kSuffix.size()), kSuffix);
}

std::vector<std::string> replace_refused_proxies() {
  if (g_replaced != nullptr) return {};
  auto* taken = new std::vector<NamedProxyValue>;
  std::vector<std::string> refusals;
  // libcurl writes a host name beyond ASCII in punycode only where the
  // locale's character set lets it read the name. The program starts in the
  // C locale and takes the user's when the window's toolkit starts, which is
  // where our own requests judge a value: so the values are judged here in
  // the user's character set too, and the C locale is put back.
  const std::string start_ctype = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "");
  for (NamedProxyValue& variable : environment_proxy_variables()) {
    Result<ProxySetting, std::string> read = read_proxy({variable.name, variable.value});
    if (read.has_value()) continue;
    refusals.push_back(std::move(read).error());
    taken->push_back(std::move(variable));
  }
  std::setlocale(LC_CTYPE, start_ctype.c_str());
  for (const NamedProxyValue& variable : *taken) {
    ::setenv(variable.name.c_str(), std::string(kFailingProxy).c_str(), 1);
  }
  g_replaced = taken;
  return refusals;
}

std::optional<std::string> user_proxy_value(std::string_view name) {
  if (const NamedProxyValue* taken = replaced(name)) return taken->value;
  const char* value = ::getenv(std::string(name).c_str());
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

std::vector<NamedProxyValue> user_proxy_variables() {
  std::vector<NamedProxyValue> variables = environment_proxy_variables();
  for (NamedProxyValue& variable : variables) {
    if (const NamedProxyValue* taken = replaced(variable.name)) variable.value = taken->value;
  }
  return variables;
}

}  // namespace palomerine::base
