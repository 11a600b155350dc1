/*
 * Wraps libcurl's URL API: a handle is created and filled in one step, and its parts are read back
 * as strings of their own. Failures to parse travel as CURLUcode values in plain ints.
 */
#include "base/src/curl_url.h"

#include <curl/curl.h>

namespace palomerine::base {
namespace {

using CurlText = Owned<char, curl_free>;

}  // namespace

void free_curl_url(Curl_URL* handle) { curl_url_cleanup(handle); }

Result<CurlUrl, int> parse_curl_url(std::string_view text, unsigned flags) {
  CurlUrl handle(curl_url());
  if (!handle) return unexpected(static_cast<int>(CURLUE_OUT_OF_MEMORY));
  const int code = set_curl_url(handle, text, flags);
  if (code != CURLUE_OK) return unexpected(code);
  return handle;
}

int set_curl_url(const CurlUrl& handle, std::string_view text, unsigned flags) {
  // curl reads a C string, which would end at the first NUL, so only the front of the address
  // would be parsed.
  if (text.find('\0') != std::string_view::npos) return CURLUE_MALFORMED_INPUT;
  return curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), flags);
}

std::optional<std::string> curl_url_part(const CurlUrl& handle, int part, unsigned flags) {
  char* text = nullptr;
  const CURLUcode code = curl_url_get(handle.get(), static_cast<CURLUPart>(part), &text, flags);
  // Takes over curl's allocation before the code is looked at, so no return leaks it.
  CurlText owned(text);
  if (code != CURLUE_OK || !owned) return std::nullopt;
  return std::string(owned.get());
}

std::string curl_url_error_text(int code) { return curl_url_strerror(static_cast<CURLUcode>(code)); }

}  // namespace palomerine::base
