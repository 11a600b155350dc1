// mpv_text.cpp: C strings to and from libmpv.
#include "core/src/mpv/mpv_text.h"

#include "base/src/json_errors.h"
#include "base/src/utf8.h"

namespace palomerine::core::mpv {
std::string nul_byte_error(std::string_view text) { return base::quoted_text(text) + " contains a NUL byte"; }

std::optional<std::string> mpv_c_string(std::string_view text) {
  // A C string ends at its first NUL, so a longer text would reach libmpv silently cut short.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

std::string cstr_to_string(const char* text) {
  // Must come first: building a std::string from a null pointer is undefined.
  if (!text) return {};
  return base::into_valid_utf8(std::string(text));
}

}  // namespace palomerine::core::mpv
