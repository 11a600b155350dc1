#include "base/src/environment_proxy.h"

#include <curl/curl.h>

#include <algorithm>
#include <iterator>
#include <span>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/curl_url.h"
#include "base/src/no_proxy.h"
#include "base/src/percent_encoding.h"
#include "base/src/proxy_environment.h"
#include "base/src/unicode_space.h"

namespace palomerine::base {
namespace {

constexpr std::string_view kCurlHttp[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
constexpr std::string_view kCurlHttps[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
constexpr std::string_view kCurlNoProxy[] = {"no_proxy", "NO_PROXY"};

// The first of `names` that holds a value, as the user set it.
std::optional<ProxyVariable> first_set(std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    std::optional<std::string> value = user_proxy_value(name);
    if (value && !value->empty()) return ProxyVariable{name, std::move(*value)};
  }
  return std::nullopt;
}

// The list of hosts that go direct; empty: none.
std::string no_proxy_list(const ProxyVariables& variables) {
  std::optional<ProxyVariable> variable = first_set(variables.no_proxy);
  return variable ? std::move(variable->value) : std::string();
}

// libcurl finds a scheme in a proxy's value where up to 40 letters, digits,
// "+", "-" and "." stand before ":/"; one to three "/" may follow it. Without
// one it reads the whole value as an authority and guesses the scheme.
constexpr std::size_t kMaxSchemeBytes = 40;
constexpr std::size_t kMaxSchemeSlashes = 3;

// Where the authority starts: after the scheme, its ":" and its "/"s when the
// value starts with one, else at its start.
std::size_t authority_start(std::string_view value) {
  const auto is_scheme_byte = [](char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; };
  std::size_t scheme = 0;
  while (scheme < value.size() && scheme <= kMaxSchemeBytes && is_scheme_byte(value[scheme])) ++scheme;
  if (scheme == 0 || scheme > kMaxSchemeBytes || !value.substr(scheme).starts_with(":/")) return 0;
  std::size_t start = scheme + 1;
  while (start < value.size() && value[start] == '/' && start - scheme <= kMaxSchemeSlashes) ++start;
  return start;
}

// The schemes libcurl takes for a proxy, in any case ("socks" is its SOCKS4).
constexpr std::string_view kProxySchemes[] = {"http", "https", "socks", "socks4", "socks4a", "socks5", "socks5h"};

// Why a value is not used, each after "the proxy in <variable> is not used: ".
enum class Reason {
  SpaceOrControl,
  UserinfoDelimiters,
  NoHost,
  BadHost,
  BadIdnHost,
  BadIpv6,
  BadPort,
  BadSlashes,
  EscapedControl,
};
constexpr std::string_view kReasons[] = {
    "it holds white space or a control character",
    "its user name and password must write \"/\", \"?\", \"#\" and \"@\" as %2F, %3F, %23 and %40",
    "it names no host",
    "its host is neither a name nor an address",
    "its host name cannot be written in ASCII (punycode) here",
    "its IPv6 address is not well formed",
    "its port is not a number from 1 to 65535",
    "too many \"/\" follow its scheme",
    "an escape in its user name, password or host stands for a control character",
};
static_assert(std::size(kReasons) == static_cast<std::size_t>(Reason::EscapedControl) + 1);

constexpr std::string_view reason(Reason why) { return kReasons[static_cast<std::size_t>(why)]; }

// "its scheme is none of http, https, ... and socks5h", from the list above.
std::string_view bad_scheme() {
  static const std::string& text = *new std::string([] {
    std::string out = "its scheme is none of ";
    for (std::size_t i = 0; i < std::size(kProxySchemes); ++i) {
      if (i > 0) out += i + 1 == std::size(kProxySchemes) ? " and " : ", ";
      out += kProxySchemes[i];
    }
    return out;
  }());
  return text;
}

// The codes of libcurl's URL parser that a proxy variable's value can meet
// and ours do not name: their reason is libcurl's own text. Others (a value
// over libcurl's length limit, which no environment holds, or no memory) can
// only come to the default of parse_fault.
constexpr int kLibcurlWordedCodes[] = {CURLUE_BAD_FILE_URL};

// Why libcurl's parser refused a value, as its code says; libcurl's own text
// for a code we do not name (it quotes nothing of the value).
std::string parse_fault(int code) {
  switch (code) {
    case CURLUE_BAD_PORT_NUMBER: return std::string(reason(Reason::BadPort));
    case CURLUE_NO_HOST: return std::string(reason(Reason::NoHost));
    case CURLUE_BAD_HOSTNAME: return std::string(reason(Reason::BadHost));
    case CURLUE_BAD_IPV6: return std::string(reason(Reason::BadIpv6));
    case CURLUE_BAD_SLASHES: return std::string(reason(Reason::BadSlashes));
    case CURLUE_BAD_SCHEME: return std::string(bad_scheme());
    default: return "libcurl cannot read it as an address (" + curl_url_error_text(code) + ")";
  }
}

bool is_proxy_scheme(std::string_view scheme) {
  return std::any_of(std::begin(kProxySchemes), std::end(kProxySchemes),
                     [&](std::string_view known) { return equals_ignoring_ascii_case(scheme, known); });
}

// Whether a part that libcurl decodes before it uses it (the user name, the
// password, the host and its zone) reads as a control character once
// decoded. The handle holds the host decoded once already, and libcurl
// decodes it again, as it is done here.
bool decodes_to_control(const CurlUrl& parsed) {
  constexpr int kDecodedParts[] = {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_HOST, CURLUPART_ZONEID};
  return std::any_of(std::begin(kDecodedParts), std::end(kDecodedParts), [&](int part) {
    const std::optional<std::string> text = curl_url_part(parsed, part);
    return text && has_control_character(percent_decode(*text));
  });
}

// What keeps a value libcurl has read from use: a scheme that is not a
// proxy's, a host name it cannot write in ASCII (which depends on the
// locale), port 0, which it would try to connect to, and, by our own rule,
// an escape that decodes to a control character. For that one libcurl has no
// single verdict: it fails the transfer on some, goes around the proxy or
// sends the character in the credentials on others, and with DEL, a C1
// control or an escape in the host's zone it tries the proxy.
std::optional<std::string_view> parsed_fault(const CurlUrl& parsed) {
  if (decodes_to_control(parsed)) return reason(Reason::EscapedControl);
  if (!is_proxy_scheme(curl_url_part(parsed, CURLUPART_SCHEME).value_or(std::string()))) return bad_scheme();
  if (!curl_url_part(parsed, CURLUPART_HOST, CURLU_PUNYCODE)) return reason(Reason::BadIdnHost);
  if (curl_url_part(parsed, CURLUPART_PORT) == "0") return reason(Reason::BadPort);
  return std::nullopt;
}

Result<ProxySetting, std::string> not_used(const ProxyVariable& variable, std::string_view why) {
  return unexpected(std::string(kProxyRefusalStart) + std::string(variable.name) + std::string(kProxyRefusalMiddle) +
                    std::string(why));
}

}  // namespace

constexpr ProxyVariables kCurlProxyVariables{kCurlHttp, kCurlHttps, kCurlNoProxy};

std::optional<ProxyVariable> proxy_variable(std::string_view scheme, const ProxyVariables& variables) {
  if (scheme == "http") return first_set(variables.http);
  if (scheme == "https") return first_set(variables.https);
  return std::nullopt;
}

std::optional<std::string_view> proxy_userinfo(std::string_view value) {
  const std::size_t start = authority_start(value);
  const std::size_t at = value.rfind('@');
  if (at == std::string_view::npos || at < start) return std::nullopt;
  return value.substr(start, at - start);
}

Result<ProxySetting, std::string> read_proxy(const ProxyVariable& variable) {
  const std::string_view value = variable.value;
  if (has_control_character(value) || has_unicode_space(value)) {
    return not_used(variable, reason(Reason::SpaceOrControl));
  }
  const std::optional<std::string_view> userinfo = proxy_userinfo(value);
  // Readers end the user information at a "/", "?" or "#" (and then take a
  // piece of it for the host, which they look up and print in their errors)
  // or at the first "@" (libcurl) or the last one (FFmpeg). What the user
  // wrote before the last "@" is a user name and password either way, so
  // these characters stand there escaped or the value is not used.
  if (userinfo && userinfo->find_first_of("/?#@") != std::string_view::npos) {
    return not_used(variable, reason(Reason::UserinfoDelimiters));
  }
  const Result<CurlUrl, int> parsed = parse_curl_url(value, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
  if (!parsed.has_value()) return not_used(variable, parse_fault(parsed.error()));
  if (const std::optional<std::string_view> fault = parsed_fault(parsed.value())) return not_used(variable, *fault);
  if (!userinfo) return ProxySetting{std::string(value), std::nullopt};
  const auto user_start = static_cast<std::size_t>(userinfo->data() - value.data());
  std::string address(value.substr(0, user_start));
  address += value.substr(user_start + userinfo->size() + 1);
  return ProxySetting{std::move(address), std::string(*userinfo)};
}

std::span<const std::string> proxy_refusal_reasons() {
  // Never destroyed: detached threads may still read a proxy at exit.
  static const std::vector<std::string>& reasons = *new std::vector<std::string>([] {
    std::vector<std::string> out(std::begin(kReasons), std::end(kReasons));
    out.emplace_back(bad_scheme());
    for (const int code : kLibcurlWordedCodes) out.push_back(parse_fault(code));
    return out;
  }());
  return reasons;
}

Result<ProxySetting, std::string> environment_proxy(std::string_view scheme, std::string_view host,
                                                    const ProxyVariables& variables) {
  if (no_proxy_names(no_proxy_list(variables), host)) return ProxySetting{};
  const std::optional<ProxyVariable> variable = proxy_variable(scheme, variables);
  if (!variable) return ProxySetting{};
  return read_proxy(*variable);
}

}  // namespace palomerine::base
