// no_proxy.h: whether a no_proxy list names a host, read as libcurl 7.86 and
// newer document it. environment_proxy.cpp asks it for each request's host;
// the HTTP client then gives libcurl an empty list of its own, so that one
// reading decides. Pure; any thread.
#pragma once

#include <string_view>

namespace palomerine::base {

// Whether `list` names `host`, a URL's host as the HTTP client reads it
// (lower case, an IPv6 address in brackets).
// - "*" as the whole list names every host.
// - Entries are separated by commas, blanks or both; empty ones name nothing.
// - A name names the host itself and every host below it ("example.com":
//   "www.example.com" too, "myexample.com" not), in any case; a leading and
//   a trailing dot of either are left out.
// - An IPv4 or IPv6 address (without brackets), optionally with "/bits",
//   names the addresses of its family in that range. The bits may carry a
//   "+"; no bits, or 0, is the address alone, and a negative number or more
//   bits than the family has name nothing. Only addresses name an address
//   host, and only names a named one.
bool no_proxy_names(std::string_view list, std::string_view host);

}  // namespace palomerine::base
