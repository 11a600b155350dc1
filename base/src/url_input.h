// url_input.h: the clean-up of a URL text before libcurl parses it, and the
// normal forms of hosts; used by url.cpp. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.h"

namespace palomerine::base {

struct PreparedUrlText {
  std::string text;    // "scheme://" and the rest, ready for libcurl
  std::string scheme;  // lower case
  bool empty_path = false;
};

// Leading and trailing C0 controls and spaces dropped, tabs and line breaks
// removed; the scheme checked and lower-cased; for special schemes the
// slashes after the colon made "//" and "\" read as "/" before the query;
// every "@" of the authority but the last written "%40" (the last one ends
// the user information); C0 controls, spaces and DEL percent-encoded.
Result<PreparedUrlText, std::string> prepare_url_text(std::string_view input);

// "[...]" in the short form: hex in lower case, the first longest run of two
// or more zero pieces written "::". None when not an IPv6 address.
std::optional<std::string> normal_ipv6_host(std::string_view bracketed);

}  // namespace palomerine::base
