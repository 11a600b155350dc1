// curl_url.h: libcurl's URL handle, owned, the reading of its parts and the
// text of its codes: the one place where base calls libcurl's URL API
// (url.cpp, http_redirect.cpp and environment_proxy.cpp read addresses
// through it). Any thread; one handle is used by one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/src/owned.h"
#include "base/src/result.h"

struct Curl_URL;  // libcurl's CURLU, kept out of this header

namespace palomerine::base {

void free_curl_url(Curl_URL* handle);
using CurlUrl = Owned<Curl_URL, free_curl_url>;

// `text` read by libcurl with its flags (CURLU_*), or libcurl's code
// (CURLUcode) for why not. A text holding a NUL is malformed: libcurl would
// read only what stands before it.
Result<CurlUrl, int> parse_curl_url(std::string_view text, unsigned flags);

// `text` read into `handle`, relative to the address it holds, as a
// redirect's Location is: libcurl's code, 0 when it was read. On a failure the
// handle keeps the address it held.
int set_curl_url(const CurlUrl& handle, std::string_view text, unsigned flags);

// One part (a CURLUPart) as libcurl writes it with `flags`; none when the
// address lacks it or libcurl cannot write it (a host that cannot be turned
// to punycode, say).
std::optional<std::string> curl_url_part(const CurlUrl& handle, int part, unsigned flags = 0);

// libcurl's own text for a code of its URL API (a CURLUcode); it quotes
// nothing of the address.
std::string curl_url_error_text(int code);

}  // namespace palomerine::base
