#include "base/src/unicode_space.h"

#include "base/src/utf8.h"

namespace palomerine::base {

// Every white space character is at most three bytes long, so only ASCII
// and the lead bytes 0xC2, 0xE1, 0xE2 and 0xE3 can start one. Decoding just
// what these forms need keeps the check free of a general decoder: any byte
// pattern that is not one of them is simply not white space.
std::size_t multibyte_space_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  auto continuation = [&](std::size_t i) { return i < text.size() && is_utf8_continuation(text[i]); };
  if (b0 == 0xC2 && continuation(1)) {
    const char32_t c = static_cast<char32_t>(((b0 & 0x1F) << 6) | (text[1] & 0x3F));
    return is_unicode_space(c) ? 2 : 0;
  }
  if (b0 >= 0xE1 && b0 <= 0xE3 && continuation(1) && continuation(2)) {
    const char32_t c = static_cast<char32_t>(((b0 & 0x0F) << 12) | ((text[1] & 0x3F) << 6) | (text[2] & 0x3F));
    return is_unicode_space(c) ? 3 : 0;
  }
  return 0;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (const std::size_t n = unicode_space_length(text, 0)) text.remove_prefix(n);
  return trim_unicode_space_end(text);
}

std::string_view trim_unicode_space_end(std::string_view text) {
  for (;;) {
    bool trimmed = false;
    // A white space character ends the text when one of the last three
    // positions starts one that reaches exactly to the end.
    for (std::size_t len = 1; len <= 3 && len <= text.size(); ++len) {
      if (unicode_space_length(text, text.size() - len) == len) {
        text.remove_suffix(len);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) return text;
  }
}

}  // namespace palomerine::base
