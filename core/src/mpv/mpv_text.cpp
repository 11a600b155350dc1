// mpv_text.cpp: C strings to and from libmpv.
#include "core/src/mpv/mpv_text.h"

#include "base/src/utf8.h"

namespace palomerine::core::mpv {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string escaped_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          if (byte >= 0x10) out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0xF];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string nul_byte_error(std::string_view text) { return escaped_text(text) + " contains a NUL byte"; }

std::optional<std::string> mpv_c_string(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> loader_c_string(std::string_view text) {
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return mpv_c_string(text);
}

std::string cstr_to_string(const char* text) {
  if (!text) return {};
  return base::into_valid_utf8(std::string(text));
}

}  // namespace palomerine::core::mpv
