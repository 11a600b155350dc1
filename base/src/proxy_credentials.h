// proxy_credentials.h: hiding the user name and password of the proxies the
// environment names from texts that quote them. libcurl reads its proxy from
// the environment and quotes it whole in some errors ("Unsupported proxy
// syntax in '...'"), which go to the log and to the page. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palomerine::base {

// The user information of the proxies the environment names: for every
// variable whose name ends in "_proxy" (in any case; libcurl reads http_proxy,
// HTTPS_PROXY, all_proxy and kin), what stands between the value's "://" (or
// its start, without one) and its last "@". Values without any are left out.
std::vector<std::string> environment_proxy_credentials();

// `text` with every "<credentials>@" of `credentials` written "***@". When
// `cut` says the text lost its end, a start of one of them that ends the text
// (the cut fell inside it) becomes "***" too.
std::string mask_proxy_credentials(std::string text, const std::vector<std::string>& credentials, bool cut);

}  // namespace palomerine::base
