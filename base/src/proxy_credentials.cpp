#include "base/src/proxy_credentials.h"

#include <unistd.h>

#include <algorithm>

#include "base/src/http_headers.h"

namespace palomerine::base {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kProxySuffix = "_proxy";

bool is_proxy_variable(std::string_view name) {
  return name.size() >= kProxySuffix.size() &&
         equals_ignoring_ascii_case(name.substr(name.size() - kProxySuffix.size()), kProxySuffix);
}

// What stands before the last "@" of a proxy, after its "://" when there is
// one before; a password may hold an "@" of its own, and "/" or "#" which end
// an address's authority but not what libcurl quotes.
std::string_view credentials_of(std::string_view proxy) {
  const std::size_t at = proxy.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::size_t separator = proxy.substr(0, at).find("://");
  const std::size_t start = separator == std::string_view::npos ? 0 : separator + 3;
  return proxy.substr(start, at - start);
}

}  // namespace

std::vector<std::string> environment_proxy_credentials() {
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::size_t equals = variable.find('=');
    if (equals == std::string_view::npos || !is_proxy_variable(variable.substr(0, equals))) continue;
    const std::string_view credentials = credentials_of(variable.substr(equals + 1));
    if (!credentials.empty() && std::find(out.begin(), out.end(), credentials) == out.end()) {
      out.emplace_back(credentials);
    }
  }
  return out;
}

std::string mask_proxy_credentials(std::string text, const std::vector<std::string>& credentials, bool cut) {
  for (const std::string& secret : credentials) {
    if (secret.empty()) continue;
    if (cut) {
      // The longest start of the secret that ends the text, which then has
      // no "@" after it.
      for (std::size_t length = std::min(secret.size(), text.size()); length > 0; --length) {
        if (std::string_view(text).ends_with(std::string_view(secret).substr(0, length))) {
          text.replace(text.size() - length, length, kMask);
          break;
        }
      }
    }
    const std::string quoted = secret + "@";
    for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + kMask.size())) {
      text.replace(at, secret.size(), kMask);
    }
  }
  return text;
}

}  // namespace palomerine::base
