// text_escapes.h: reading back one backslash escape of a text that one of our
// writers quoted: the JSON writer's (\" \\ \b \f \n \r \t and \u00XX, and
// JSON's \/ and \uXXXX besides), quoted_text's (\0 and \u{X}, json_errors.h)
// and the log line's (\u{X}). For code that must find a text however it was
// written, as the masking of secrets does. Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace palomerine::base {

struct BackslashEscape {
  std::array<char, 4> bytes{};  // the UTF-8 of the character it stands for
  std::size_t size = 0;         // how many of `bytes` that takes
  std::size_t length = 0;       // how many bytes of the text it takes

  std::string_view text() const { return {bytes.data(), size}; }
};

// The most text bytes one escape takes ("\u{10FFFF}").
inline constexpr std::size_t kMaxBackslashEscapeBytes = 10;

// The escape that starts at `pos`; none when no whole escape does. A \u
// escape of a surrogate or beyond U+10FFFF is none: our writers write none.
std::optional<BackslashEscape> backslash_escape_at(std::string_view text, std::size_t pos);

// Whether `tail` is the start of an escape, backslash or percent, that the
// end of a cut text fell in ("\", "\u00", "\u{1", "%C").
bool is_cut_escape(std::string_view tail);

}  // namespace palomerine::base
