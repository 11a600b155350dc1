// http_redirect.cpp: redirect targets and origins with libcurl's URL parser.
#include "base/src/http_redirect.h"

#include <curl/curl.h>

#include "base/src/ascii_case.h"
#include "base/src/curl_url.h"

namespace palomerine::base {

// Lets a client follow redirects by hand: it resolves where an answer leads, picks the next method
// and tells whether two URLs share an origin. The origin functions build on each other: a URL is
// split into scheme, host and port, these are joined into one string, and two such strings are
// compared. Resolving a target uses the same parser but keeps the whole address. Nothing is shared
// between calls, and a URL that does not parse yields an empty result or an error text.
std::optional<HttpAuthority> http_authority(std::string_view url) {
  const Result<CurlUrl, int> parsed = parse_curl_url(url, 0);
  if (!parsed.has_value()) return std::nullopt;
  std::optional<std::string> scheme = curl_url_part(parsed.value(), CURLUPART_SCHEME);
  std::optional<std::string> host = curl_url_part(parsed.value(), CURLUPART_HOST);
  std::optional<std::string> port = curl_url_part(parsed.value(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return HttpAuthority{ascii_lowercase(*scheme), ascii_lowercase(*host), std::move(*port)};
}

std::optional<std::string> http_origin(std::string_view url) {
  std::optional<HttpAuthority> authority = http_authority(url);
  if (!authority) return std::nullopt;
  return authority->scheme + "|" + authority->host + "|" + authority->port + "|";
}

bool same_http_origin(std::string_view a, std::string_view b) {
  // Identical text matches even when it does not parse.
  if (a == b) return true;
  const auto origin_a = http_origin(a);
  // Without the first test, two different URLs that both fail to parse would compare equal as
  // empty optionals.
  return origin_a && origin_a == http_origin(b);
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<std::string, std::string> redirect_target(std::string_view from, std::string_view location) {
  Result<CurlUrl, int> url = parse_curl_url(from, 0);
  if (!url.has_value()) return unexpected(std::string("redirect from an address that does not parse"));
  // Read relative to the address in place; any scheme parses, so that a
  // refused one is named as such.
  if (location.empty() ||
      set_curl_url(url.value(), location, CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK) {
    return unexpected(std::string("redirect to an address that does not parse"));
  }
  // Read after the merge, so a relative location is judged by the scheme it takes over from
  // `from`.
  const std::optional<std::string> scheme = curl_url_part(url.value(), CURLUPART_SCHEME);
  if (!scheme || (ascii_lowercase(*scheme) != "http" && ascii_lowercase(*scheme) != "https")) {
    return unexpected("redirect to a " + (scheme ? ascii_lowercase(*scheme) : std::string("missing")) +
                      " address refused");
  }
  std::optional<std::string> absolute = curl_url_part(url.value(), CURLUPART_URL);
  if (!absolute) return unexpected(std::string("redirect to an address that does not parse"));
  return std::move(*absolute);
}

std::string redirect_method(long status, const std::string& method) {
  if (status == 303 && method != "HEAD") return "GET";
  if ((status == 301 || status == 302) && method == "POST") return "GET";
  // Reached by 307 and 308 with any method, and by 301 and 302 with any but POST: a PUT stays a
  // PUT.
  return method;
}

}  // namespace palomerine::base
