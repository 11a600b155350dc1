// http_redirect.h: the rules of a redirect that the HTTP client follows by
// hand: where it leads, with which method, and whether credentials may go
// there. Pure functions (libcurl's URL parser); any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.h"

namespace palomerine::base {

// Where a request to a URL goes, as the client itself reads the URL: the
// scheme and host in lower case (an IPv6 host in brackets, its zone left
// out), the port with the scheme's default filled in. None when it does not
// parse.
struct HttpAuthority {
  std::string scheme;
  std::string host;
  std::string port;
};
std::optional<HttpAuthority> http_authority(std::string_view url);

// "scheme|host|port|" of a URL, lower case, default port filled in; none when
// it does not parse. Two URLs with equal origins are one server.
std::optional<std::string> http_origin(std::string_view url);

// True when both parse and name the same origin, or are the same text.
bool same_http_origin(std::string_view a, std::string_view b);

// Whether an answer with this status and a Location header is a redirect.
bool is_redirect_status(long status);

// The absolute address `location` names, read relative to `from`. Fails with
// a text when it does not parse or leaves http and https.
Result<std::string, std::string> redirect_target(std::string_view from, std::string_view location);

// The method of the next hop: 303 makes any method but HEAD a GET, and 301
// and 302 make a POST a GET, as browsers do; the body goes with the change.
std::string redirect_method(long status, const std::string& method);

}  // namespace palomerine::base
