/*
 * Turns a text into a normalised absolute URL, then reads and changes its parts. Url::parse lets
 * prepare_url_text ready the text and libcurl split it; normalize and compose then rebuild it, and
 * a second libcurl parse follows only when the rebuilt text differs. The getters read the libcurl
 * handle, with the empty-path flag deciding between "" and "/". Each setter copies the parts,
 * changes one and sends the composed whole through Url::parse again, so the handle, scheme and
 * flag are replaced together or not at all.
 */
#include "base/src/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

#include "base/src/ascii_case.h"
#include "base/src/number_text.h"
#include "base/src/percent_encoding.h"
#include "base/src/url_input.h"

namespace palomerine::base {

// The parts of a URL as they are serialized.
struct UrlParts {
  std::string username;
  std::string password;
  std::string host;
  std::optional<uint16_t> port;
  std::string path;
  // Held without "?" or "#", which compose adds. A present but empty value would be written as a
  // bare "?" or "#"; the getters and setters turn such a value into none.
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

namespace {

struct SpecialScheme {
  std::string_view name;
  uint16_t default_port;
};
constexpr SpecialScheme kSpecialSchemes[] = {
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21},
};

std::string host_port_text(const UrlParts& parts) {
  std::string out = parts.host;
  if (parts.port) {
    // A 16-bit port has at most five digits (65535), so to_chars cannot run out of room and
    // `error` needs no check.
    char digits[8];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, *parts.port);
    out += ':';
    out.append(digits, end);
  }
  return out;
}

std::string compose(std::string_view scheme, const UrlParts& parts) {
  std::string out(scheme);
  out += "://";
  // The "@" is needed when either part is present: a password alone gives ":pw@", a user name
  // alone "user@". An empty password writes no ":", so "user:@" becomes "user@".
  if (!parts.username.empty() || !parts.password.empty()) {
    out += parts.username;
    if (!parts.password.empty()) out += ":" + parts.password;
    out += '@';
  }
  out += host_port_text(parts);
  out += parts.path;
  if (parts.query) out += "?" + *parts.query;
  if (parts.fragment) out += "#" + *parts.fragment;
  return out;
}

// Shared by normalize and set_query, so that a query is encoded alike whether it was parsed or
// set.
PercentEncodeSet query_set(std::string_view scheme) {
  return is_special_scheme(scheme) ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;
}

// The rules where libcurl's parse differs from the standard's.
Failure normalize(std::string_view scheme, UrlParts& parts) {
  // libcurl decodes the host's escapes once; one left over would decode on
  // the next parse, and "%" is no host byte.
  if (parts.host.find('%') != std::string::npos) return std::string("bad host");
  // The brackets mark an IPv6 address, which is rewritten for every scheme:
  // "[2001:DB8:0:0:0:0:0:1]" becomes "[2001:db8::1]". Names are lowered for special schemes only.
  if (parts.host.starts_with('[')) {
    std::optional<std::string> ipv6 = normal_ipv6_host(parts.host);
    if (!ipv6) return std::string("bad IPv6 address");
    parts.host = std::move(*ipv6);
  } else if (is_special_scheme(scheme)) {
    parts.host = ascii_lowercase(parts.host);
  }
  // A scheme without a default gives none here, which never equals a present port, so its port
  // stays. For https, 443 is dropped and 8443 kept.
  if (parts.port && special_scheme_default_port(scheme) == parts.port) parts.port.reset();
  // Parts from a setter arrive here already encoded; this does not encode them twice, because
  // existing escapes are kept.
  parts.username = percent_encode(parts.username, PercentEncodeSet::Userinfo);
  parts.password = percent_encode(parts.password, PercentEncodeSet::Userinfo);
  parts.path = percent_encode(parts.path, PercentEncodeSet::Path);
  if (parts.query) parts.query = percent_encode(*parts.query, query_set(scheme));
  if (parts.fragment) parts.fragment = percent_encode(*parts.fragment, PercentEncodeSet::Fragment);
  return std::nullopt;
}

Result<CurlUrl, std::string> curl_parse(const std::string& text) {
  // Other schemes than libcurl's own must parse too ("palomerine", "rtmp").
  Result<CurlUrl, int> handle = parse_curl_url(text, CURLU_NON_SUPPORT_SCHEME);
  if (!handle.has_value()) return unexpected(curl_url_error_text(handle.error()));
  return std::move(handle).value();
}

}  // namespace

// The match is exact, so `scheme` must already be in lower case, as prepare_url_text leaves it;
// "HTTP" would give none.
std::optional<uint16_t> special_scheme_default_port(std::string_view scheme) {
  for (const SpecialScheme& row : kSpecialSchemes) {
    if (row.name == scheme) return row.default_port;
  }
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) { return special_scheme_default_port(scheme).has_value(); }

// Checks nothing: the caller must pass a scheme and flag taken from the same text that `handle`
// was parsed from.
Url::Url(CurlUrl handle, std::string scheme, bool empty_path)
    : handle_(std::move(handle)), scheme_(std::move(scheme)), empty_path_(empty_path) {}

// libcurl parses; its parts are then brought to the standard's forms, and the
// result parsed again when that changed anything. Changes always go through a
// whole URL text: libcurl 7.88's part setters rewrite percent escapes in lower
// case.
Result<Url, std::string> Url::parse(std::string_view text) {
  auto prepared = prepare_url_text(text);
  if (!prepared.has_value()) return unexpected(std::move(prepared).error());
  auto handle = curl_parse(prepared.value().text);
  if (!handle.has_value()) return unexpected(std::move(handle).error());
  // Only the scheme is moved out of `prepared`; its text is still compared with the normal form
  // below.
  Url url(std::move(handle).value(), std::move(prepared.value().scheme), prepared.value().empty_path);
  // libcurl keeps the zone apart from the host, so compose would drop it silently and yield a
  // different address.
  if (curl_url_part(url.handle_, CURLUPART_ZONEID)) return unexpected(std::string("IPv6 zone in the host"));

  UrlParts parts = url.parts();
  if (Failure failure = normalize(url.scheme_, parts)) return unexpected(std::move(*failure));
  const std::string normal = compose(url.scheme_, parts);
  if (normal != prepared.value().text) {
    auto again = curl_parse(normal);
    if (!again.has_value()) return unexpected(std::move(again).error());
    url.handle_ = std::move(again).value();
  }
  return url;
}

// Reads through the public getters rather than the handle, so their rules for empty paths, queries
// and fragments reach compose too.
UrlParts Url::parts() const {
  UrlParts parts;
  parts.username = username();
  parts.password = password();
  parts.host = host();
  parts.port = port();
  parts.path = path();
  parts.query = query();
  parts.fragment = fragment();
  return parts;
}

// Assigns only after the whole new text has parsed, so a failure leaves this URL untouched. The
// parse also works out the empty-path flag afresh, as a new path may need.
Failure Url::replace(const UrlParts& parts) {
  auto changed = Url::parse(compose(scheme_, parts));
  if (!changed.has_value()) return std::move(changed).error();
  *this = std::move(changed).value();
  return std::nullopt;
}

std::string Url::username() const { return curl_url_part(handle_, CURLUPART_USER).value_or(std::string()); }
std::string Url::password() const { return curl_url_part(handle_, CURLUPART_PASSWORD).value_or(std::string()); }
std::string Url::host() const { return curl_url_part(handle_, CURLUPART_HOST).value_or(std::string()); }

std::optional<uint16_t> Url::port() const {
  std::optional<std::string> text = curl_url_part(handle_, CURLUPART_PORT);
  return text ? read_decimal<uint16_t>(*text) : std::nullopt;
}

std::string Url::host_port() const { return host_port_text(parts()); }

std::string Url::path() const {
  if (empty_path_) return std::string();
  std::string path = curl_url_part(handle_, CURLUPART_PATH).value_or(std::string());
  if (path.empty()) return "/";
  return path;
}

// libcurl 7.88 reports an empty query or fragment as present and 8.x as
// absent; reading both as absent keeps the two alike.
std::optional<std::string> Url::query() const {
  std::optional<std::string> text = curl_url_part(handle_, CURLUPART_QUERY);
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string> Url::fragment() const {
  std::optional<std::string> text = curl_url_part(handle_, CURLUPART_FRAGMENT);
  if (text && text->empty()) return std::nullopt;
  return text;
}

Failure Url::set_username(std::string_view username) {
  UrlParts changed = parts();
  // Encoding must come before compose: a raw "/" in the name would end the authority early and
  // turn the rest into a path.
  changed.username = percent_encode(username, PercentEncodeSet::Userinfo);
  return replace(changed);
}

Failure Url::set_password(std::string_view password) {
  UrlParts changed = parts();
  changed.password = percent_encode(password, PercentEncodeSet::Userinfo);
  return replace(changed);
}

Failure Url::set_path(std::string_view path) {
  std::string text(path);
  // Done before the test for a leading "/": "\a" becomes "/a", where the other order would give
  // "//a".
  if (is_special()) std::replace(text.begin(), text.end(), '\\', '/');
  // An empty text becomes "/" for a special scheme and stays empty for others.
  if (!text.starts_with('/') && (is_special() || !text.empty())) text.insert(0, 1, '/');
  UrlParts changed = parts();
  // This set also escapes "?" and "#", so neither can start a query or fragment when the composed
  // text is parsed.
  changed.path = percent_encode(text, PercentEncodeSet::Path);
  return replace(changed);
}

Failure Url::set_query(std::optional<std::string_view> query) {
  UrlParts changed = parts();
  changed.query.reset();
  // A "#" in the query is escaped here; left raw, it would begin the fragment.
  if (query && !query->empty()) changed.query = percent_encode(*query, query_set(scheme_));
  return replace(changed);
}

Failure Url::set_fragment(std::optional<std::string_view> fragment) {
  UrlParts changed = parts();
  changed.fragment.reset();
  if (fragment && !fragment->empty()) changed.fragment = percent_encode(*fragment, PercentEncodeSet::Fragment);
  return replace(changed);
}

// Composed anew from the handle on each call, so there is no stored text to keep in step with the
// setters.
std::string Url::serialize() const { return compose(scheme_, parts()); }

}  // namespace palomerine::base
