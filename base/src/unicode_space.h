// unicode_space.h: white space as Unicode defines it (the White_Space
// property), found and trimmed in UTF-8 texts that come from the command
// line, the links socket, small system files, the page, libmpv and the log.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace palomerine::base {

// The White_Space code points: the ASCII spaces and controls \t \n \v \f \r,
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and
// U+3000.
constexpr bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The bytes of a white-space character of two or three bytes at the start of
// `text`; 0 when none is there. Called through unicode_space_length.
std::size_t multibyte_space_length(std::string_view text);

// The bytes of the white-space character that starts at `pos`; 0 when none
// does, when `pos` is past the end, or when the sequence there is cut short
// or broken (such bytes are never white space). Inline for ASCII: the
// redaction asks at every byte of a log record's addresses.
inline std::size_t unicode_space_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return is_unicode_space(byte) ? 1 : 0;
  return multibyte_space_length(text.substr(pos));
}

// Whether UTF-8 `text` holds a white-space character anywhere.
inline bool has_unicode_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (unicode_space_length(text, pos) != 0) return true;
  }
  return false;
}

// `text` without white space at either end. Meant for valid UTF-8; a broken
// sequence at an end is not white space and stops the trim there.
std::string_view trim_unicode_space(std::string_view text);

// `text` without white space at its end, as trim_unicode_space trims it.
std::string_view trim_unicode_space_end(std::string_view text);

}  // namespace palomerine::base
