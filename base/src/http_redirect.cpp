// http_redirect.cpp: redirect targets and origins with libcurl's URL parser.
#include "base/src/http_redirect.h"

#include <curl/curl.h>

#include "base/src/ascii_case.h"
#include "base/src/owned.h"

namespace palomerine::base {
namespace {

using CurlUrl = Owned<CURLU, curl_url_cleanup>;
using CurlText = Owned<char, curl_free>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  return std::string(CurlText(text).get());
}

}  // namespace

std::optional<HttpAuthority> http_authority(std::string_view url) {
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> scheme = url_part(parsed.get(), CURLUPART_SCHEME, 0);
  std::optional<std::string> host = url_part(parsed.get(), CURLUPART_HOST, 0);
  std::optional<std::string> port = url_part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return HttpAuthority{ascii_lowercase(*scheme), ascii_lowercase(*host), std::move(*port)};
}

std::optional<std::string> http_origin(std::string_view url) {
  std::optional<HttpAuthority> authority = http_authority(url);
  if (!authority) return std::nullopt;
  return authority->scheme + "|" + authority->host + "|" + authority->port + "|";
}

bool same_http_origin(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const auto origin_a = http_origin(a);
  return origin_a && origin_a == http_origin(b);
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<std::string, std::string> redirect_target(std::string_view from, std::string_view location) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(from).c_str(), 0) != CURLUE_OK) {
    return unexpected(std::string("redirect from an address that does not parse"));
  }
  // Read relative to the address in place; any scheme parses, so that a
  // refused one is named as such.
  const std::string target(location);
  if (target.empty() || target.find('\0') != std::string::npos ||
      curl_url_set(url.get(), CURLUPART_URL, target.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) !=
          CURLUE_OK) {
    return unexpected(std::string("redirect to an address that does not parse"));
  }
  const std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME, 0);
  if (!scheme || (ascii_lowercase(*scheme) != "http" && ascii_lowercase(*scheme) != "https")) {
    return unexpected("redirect to a " + (scheme ? ascii_lowercase(*scheme) : std::string("missing")) +
                      " address refused");
  }
  std::optional<std::string> absolute = url_part(url.get(), CURLUPART_URL, 0);
  if (!absolute) return unexpected(std::string("redirect to an address that does not parse"));
  return std::move(*absolute);
}

std::string redirect_method(long status, const std::string& method) {
  if (status == 303 && method != "HEAD") return "GET";
  if ((status == 301 || status == 302) && method == "POST") return "GET";
  return method;
}

}  // namespace palomerine::base
