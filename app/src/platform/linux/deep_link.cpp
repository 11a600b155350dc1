/*
 * Accepts or refuses a link by its scheme alone; what follows the colon is not examined.
 */
#include "app/src/platform/linux/deep_link.h"

#include "base/src/ascii_case.h"
#include "base/src/unicode_space.h"

namespace palomerine::app::platform {
namespace {

constexpr std::string_view kScheme = "palomerine";

}  // namespace

std::optional<std::string> parse_deep_link(std::string_view text) {
  const std::string_view link = base::trim_unicode_space(text);
  const std::size_t colon = link.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Both checks come before the comparison: "http:" has its colon at 4, not 10, and stops here,
  // while "PALOMERINE:x" goes on.
  if (link.size() > kMaxDeepLinkBytes || colon != kScheme.size()) return std::nullopt;
  if (!base::equals_ignoring_ascii_case(link.substr(0, colon), kScheme)) return std::nullopt;
  return std::string(link);
}

}  // namespace palomerine::app::platform
