// text_escapes.cpp: one escape read back to the character it stands for.
#include "base/src/text_escapes.h"

#include <algorithm>
#include <cstdint>

#include "base/src/char_class.h"

namespace palomerine::base {
namespace {

constexpr std::size_t kMaxBraceDigits = 6;
constexpr std::size_t kJsonHexDigits = 4;

bool all_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_ascii_hex);
}

std::uint32_t hex_number(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) value = value * 16 + static_cast<std::uint32_t>(ascii_hex_value(c));
  return value;
}

std::optional<BackslashEscape> of_char(std::uint32_t code, std::size_t length) {
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
  BackslashEscape escape;
  escape.length = length;
  auto put = [&escape](std::uint32_t byte) { escape.bytes[escape.size++] = static_cast<char>(byte); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    // For U+00E9 this gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
  return escape;
}

// The character of a "\u" escape; `rest` follows the "u".
std::optional<BackslashEscape> unicode_escape(std::string_view rest) {
  if (!rest.empty() && rest.front() == '{') {
    const std::size_t close = rest.substr(0, kMaxBraceDigits + 2).find('}');
    if (close == std::string_view::npos || close < 2 || !all_hex(rest.substr(1, close - 1))) return std::nullopt;
    return of_char(hex_number(rest.substr(1, close - 1)), close + 3);
  }
  if (rest.size() < kJsonHexDigits || !all_hex(rest.substr(0, kJsonHexDigits))) return std::nullopt;
  return of_char(hex_number(rest.substr(0, kJsonHexDigits)), kJsonHexDigits + 2);
}

}  // namespace

std::optional<BackslashEscape> backslash_escape_at(std::string_view text, std::size_t pos) {
  // The test of `pos` comes first, since the subtraction would wrap for a `pos` past the end.
  if (pos >= text.size() || text[pos] != '\\' || text.size() - pos < 2) return std::nullopt;
  char byte = 0;
  switch (text[pos + 1]) {
    case '"': byte = '"'; break;
    case '\\': byte = '\\'; break;
    case '/': byte = '/'; break;
    case 'b': byte = '\b'; break;
    case 'f': byte = '\f'; break;
    case 'n': byte = '\n'; break;
    case 'r': byte = '\r'; break;
    case 't': byte = '\t'; break;
    case '0': byte = '\0'; break;
    case 'u': return unicode_escape(text.substr(pos + 2));
    default: return std::nullopt;
  }
  return of_char(static_cast<unsigned char>(byte), 2);
}

bool is_cut_escape(std::string_view tail) {
  if (tail.empty()) return false;
  // all_hex holds for an empty text, so a lone "%" counts as cut, as "%C" does; "%C3" is whole and
  // does not.
  if (tail.front() == '%') return tail.size() < 3 && all_hex(tail.substr(1));
  if (tail.front() != '\\') return false;
  if (tail.size() == 1) return true;
  if (tail[1] != 'u') return false;
  const std::string_view rest = tail.substr(2);
  // Up to six digits may still be followed by "}". A "}" already there is no hex digit, so a whole
  // escape gives false.
  if (!rest.empty() && rest.front() == '{') return rest.size() <= kMaxBraceDigits + 1 && all_hex(rest.substr(1));
  return rest.size() < kJsonHexDigits && all_hex(rest);
}

}  // namespace palomerine::base
