/*
 * Gives the origin of a URL text: scheme, host and port for special schemes, scheme and host alone
 * for others, none when it does not parse or has no host.
 */
#include "base/src/url.h"

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"

namespace palomerine::base {
namespace {

// Special schemes have tuple origins; a parsed Url has no default port left.
std::string tuple_origin_text(const Url& url) { return url.scheme() + "://" + url.host_port(); }

}  // namespace

std::optional<std::string> url_origin_text(std::string_view text) {
  const std::string_view trimmed = trim_c0_and_space(text);
  // Trimmed first, so "blob:" is found behind leading spaces. A blob whose inner URL is not
  // special falls through.
  if (equals_ignoring_ascii_case(trimmed.substr(0, 5), "blob:")) {
    auto inner = Url::parse(trimmed.substr(5));
    if (inner.has_value() && inner.value().is_special()) return tuple_origin_text(inner.value());
  }
  auto url = Url::parse(text);
  if (!url.has_value()) return std::nullopt;
  if (url.value().is_special()) return tuple_origin_text(url.value());
  std::string host = url.value().host();
  if (host.empty()) return std::nullopt;
  return url.value().scheme() + "://" + host;
}

}  // namespace palomerine::base
