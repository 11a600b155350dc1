#include "app/src/platform/linux/device_name.h"

#include <cstdlib>

#include "base/src/unicode_space.h"
#include "base/src/whole_file.h"
#include "base/src/utf8.h"

namespace palomerine::app::platform {
namespace {

// A host name is at most 64 bytes; a larger file is not a host name file.
constexpr std::size_t kMaxHostnameFileBytes = 4096;

}  // namespace

std::string device_name(const std::filesystem::path& hostname_file, const std::optional<std::string>& hostname_variable) {
  if (const auto text = base::read_small_file(hostname_file, kMaxHostnameFileBytes); text && base::is_valid_utf8(*text)) {
    const std::string_view name = base::trim_unicode_space(*text);
    if (!name.empty()) return std::string(name);
  }
  if (hostname_variable && base::is_valid_utf8(*hostname_variable)) return *hostname_variable;
  return "Linux";
}

std::string device_name() {
  const char* variable = std::getenv("HOSTNAME");
  return device_name("/etc/hostname", variable ? std::optional<std::string>(variable) : std::nullopt);
}

}  // namespace palomerine::app::platform
