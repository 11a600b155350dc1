/*
 * Turns form text into pairs and back; parsing splits on the raw delimiters before it decodes, so
 * an escaped "&" or "=" stays data.
 */
#include "base/src/form_urlencoded.h"

#include <algorithm>

#include "base/src/char_class.h"
#include "base/src/percent_encoding.h"

namespace palomerine::base {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string decode_part(std::string_view part) {
  std::string spaced(part);
  // Must come before percent decoding, so that an escaped plus survives: "a+b%2Bc" becomes "a
  // b+c".
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return percent_decode(spaced);
}

bool form_safe(char c) { return is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_'; }

void append_encoded(std::string& out, std::string_view text) {
  for (char c : text) {
    // Unsigned, since a negative char would shift to a negative index into kHexDigits; byte 0xE9
    // gives 14 and 9, so "%E9".
    const auto byte = static_cast<unsigned char>(c);
    if (form_safe(c)) {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    }
  }
}

}  // namespace

std::vector<FormPair> form_urlencoded_parse(std::string_view text) {
  std::vector<FormPair> pairs;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const size_t equals = piece.find('=');
      if (equals == std::string_view::npos) {
        pairs.push_back({decode_part(piece), std::string()});
      } else {
        pairs.push_back({decode_part(piece.substr(0, equals)), decode_part(piece.substr(equals + 1))});
      }
    }
    // After the last piece this is text.size() + 1, which ends the loop.
    start = end + 1;
  }
  return pairs;
}

std::string form_urlencoded_serialize(std::span<const FormPair> pairs) {
  std::string out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += '&';
    append_encoded(out, pairs[i].key);
    // Written for an empty value too: "a" parsed and serialized again comes back as "a=".
    out += '=';
    append_encoded(out, pairs[i].value);
  }
  return out;
}

}  // namespace palomerine::base
