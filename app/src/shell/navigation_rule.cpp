#include "app/src/shell/navigation_rule.h"

#include "base/src/ascii_case.h"
#include "base/src/url.h"

namespace palomerine::app::shell {
namespace {

// Schemes the desktop may open for the page, compared as lower case.
constexpr std::string_view kOutsideSchemes[] = {"http", "https", "mailto"};

bool has_outside_scheme(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = uri.substr(0, colon);
  for (std::string_view allowed : kOutsideSchemes) {
    if (base::equals_ignoring_ascii_case(scheme, allowed)) return true;
  }
  return false;
}

// True when `uri` may be shown inside the web view.
bool stays_in_web_view(std::string_view uri, std::string_view start_origin) {
  if (uri.starts_with("about:") || uri.starts_with("blob:")) return true;
  const auto origin = base::url_origin_text(uri);
  return origin && *origin == start_origin;
}

}  // namespace

NavigationVerdict navigation_verdict(std::string_view uri, std::string_view start_origin, bool user_gesture) {
  if (stays_in_web_view(uri, start_origin)) return NavigationVerdict::Load;
  if (user_gesture && has_outside_scheme(uri)) return NavigationVerdict::OpenOutside;
  return NavigationVerdict::Refuse;
}

}  // namespace palomerine::app::shell
