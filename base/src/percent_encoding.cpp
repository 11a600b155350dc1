/*
 * Encoding asks percent_encode_set_has about each byte; decoding tries percent_escape_at at each
 * position it reaches. Neither direction can report an error: a malformed escape passes through as
 * plain text. Since encoding leaves "%" alone, decoding its result also decodes escapes that the
 * input already held.
 */
#include "base/src/percent_encoding.h"

#include "base/src/char_class.h"

namespace palomerine::base {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool in_set(std::string_view extra, unsigned char byte) {
  return extra.find(static_cast<char>(byte)) != std::string_view::npos;
}

bool percent_encode_set_has(PercentEncodeSet set, unsigned char byte) {
  // Settles controls and non-ASCII bytes for every set, so the lists below need just printable
  // characters.
  if (!is_printable_ascii(static_cast<char>(byte))) return true;
  switch (set) {
    case PercentEncodeSet::Fragment:
      return in_set(" \"<>`", byte);
    case PercentEncodeSet::Query:
      return in_set(" \"#<>", byte);
    case PercentEncodeSet::SpecialQuery:
      return in_set(" \"#<>'", byte);
    case PercentEncodeSet::Path:
      return in_set(" \"#<>?`{}", byte);
    case PercentEncodeSet::Userinfo:
      return in_set(" \"#<>?`{}/:;=@[\\]^|", byte);
    case PercentEncodeSet::NotUriCharacter:
      return in_set(" \"<>\\^`{|}", byte);
  }
  return true;
}

}  // namespace

std::string percent_encode(std::string_view text, PercentEncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned before the shift: a negative char would index outside kHexDigits. Byte 0xE9 becomes
    // "%E9".
    const auto byte = static_cast<unsigned char>(c);
    if (percent_encode_set_has(set, byte)) {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<char> percent_escape_at(std::string_view text, std::size_t pos) {
  // The first test keeps the subtraction from wrapping; "%4" at the end has two characters left
  // and gives none.
  if (pos >= text.size() || text[pos] != '%' || text.size() - pos < 3) return std::nullopt;
  const int high = ascii_hex_value(text[pos + 1]);
  const int low = ascii_hex_value(text[pos + 2]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<char>(high * 16 + low);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (const std::optional<char> byte = percent_escape_at(text, i)) {
      out += *byte;
      // With the loop's own step this passes the whole escape, so "%2541" gives "%41", not "A".
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace palomerine::base
