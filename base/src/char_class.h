// char_class.h: the ASCII classes of a byte and the control characters, for
// texts from outside (addresses, headers, names, ids, log lines). A byte of a
// longer UTF-8 character is in none of the ASCII classes. Pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace palomerine::base {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// True for every byte of `text`, and so for the empty text.
constexpr bool all_ascii_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// 0 to 15 for "0".."9", "a".."f" and "A".."F"; -1 for any other byte.
constexpr int ascii_hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool is_ascii_hex(char c) { return ascii_hex_value(c) >= 0; }

// The visible ASCII characters that are neither letters nor digits:
// !"#$%&'()*+,-./:;<=>?@[\]^_`{|}~
constexpr bool is_ascii_punctuation(char c) { return c > 0x20 && c < 0x7F && !is_ascii_alnum(c); }

// The C0 controls (below U+0020) and DEL, the controls of ASCII.
constexpr bool is_ascii_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Space and the visible ASCII characters, U+0020 to U+007E.
constexpr bool is_printable_ascii(char c) { return c >= 0x20 && c <= 0x7E; }

// Whether a C1 control (U+0080..U+009F, which UTF-8 writes as C2 80..C2 9F)
// starts at `pos` of `text`.
constexpr bool is_c1_control_at(std::string_view text, std::size_t pos) {
  if (pos + 1 >= text.size() || static_cast<unsigned char>(text[pos]) != 0xC2) return false;
  const auto next = static_cast<unsigned char>(text[pos + 1]);
  return next >= 0x80 && next <= 0x9F;
}

// Whether `text` holds a control character: C0, DEL, or C1 in UTF-8.
constexpr bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_ascii_control(text[i]) || is_c1_control_at(text, i)) return true;
  }
  return false;
}

// `text` without the C0 controls and spaces (bytes up to U+0020) at either
// end, which URL parsers drop before they read an address.
constexpr std::string_view trim_c0_and_space(std::string_view text) {
  const auto is_edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_edge(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_edge(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace palomerine::base
