#include "base/src/url_input.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/url.h"

namespace palomerine::base {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The length of the scheme that starts the text (a letter, then letters,
// digits, "+", "-" and "."), without its ":"; 0 when no scheme and ":" start it.
size_t scheme_length(std::string_view text) {
  if (text.empty() || !is_ascii_letter(text[0])) return 0;
  size_t i = 1;
  while (i < text.size() && (is_ascii_alnum(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) ++i;
  return (i < text.size() && text[i] == ':') ? i : 0;
}

// In the authority only the last "@" separates the user information, so any
// other one belongs to it (as in a password with an "@") and is escaped.
std::string escape_inner_at_signs(std::string_view authority) {
  const size_t last = authority.rfind('@');
  std::string out;
  out.reserve(authority.size() + 8);
  for (size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '@' && i != last) {
      out += "%40";
    } else {
      out += authority[i];
    }
  }
  return out;
}

// libcurl refuses controls and spaces anywhere; the standard encodes them in
// every part but the host, where they still fail after decoding.
void append_encoding_controls(std::string& out, std::string_view text) {
  for (char c : text) {
    if (is_ascii_control(c) || c == ' ') {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kUpperHexDigits[byte >> 4];
      out += kUpperHexDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
}

}  // namespace

Result<PreparedUrlText, std::string> prepare_url_text(std::string_view input) {
  std::string text(trim_c0_and_space(input));
  std::erase_if(text, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });

  const size_t scheme_len = scheme_length(text);
  if (scheme_len == 0) return unexpected(std::string("no scheme"));
  PreparedUrlText prepared;
  prepared.scheme = text.substr(0, scheme_len);
  std::transform(prepared.scheme.begin(), prepared.scheme.end(), prepared.scheme.begin(), ascii_lower);
  std::string rest = text.substr(scheme_len + 1);

  const bool special = is_special_scheme(prepared.scheme);
  if (special) {
    const size_t body = rest.find_first_not_of("/\\");
    rest.erase(0, body == std::string::npos ? rest.size() : body);
    const size_t query_or_fragment = std::min(rest.find('?'), rest.find('#'));
    std::replace(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(std::min(query_or_fragment, rest.size())),
                 '\\', '/');
  } else if (rest.compare(0, 2, "//") == 0) {
    rest.erase(0, 2);
  } else {
    return unexpected(std::string("no \"//\" after the scheme"));
  }
  size_t authority_end = rest.find_first_of("/?#");
  if (authority_end == std::string::npos) authority_end = rest.size();
  // libcurl would take a path after an empty authority for the host.
  if (authority_end == 0) return unexpected(std::string("no host"));
  prepared.empty_path = !special && (authority_end == rest.size() || rest[authority_end] != '/');

  prepared.text = prepared.scheme + "://";
  append_encoding_controls(prepared.text, escape_inner_at_signs(std::string_view(rest).substr(0, authority_end)));
  append_encoding_controls(prepared.text, std::string_view(rest).substr(authority_end));
  return prepared;
}

std::optional<std::string> normal_ipv6_host(std::string_view bracketed) {
  if (bracketed.size() < 2 || bracketed.front() != '[' || bracketed.back() != ']') return std::nullopt;
  const std::string inner(bracketed.substr(1, bracketed.size() - 2));
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, inner.c_str(), bytes) != 1) return std::nullopt;
  uint16_t pieces[8];
  for (int i = 0; i < 8; ++i) pieces[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);

  int best_start = -1, best_len = 1;  // runs of one zero piece stay written
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = (j == i) ? i + 1 : j;
  }

  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += (i == 0) ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    char digits[4];
    int n = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (pieces[i] >> shift) & 0xF;
      if (n > 0 || digit != 0 || shift == 0) digits[n++] = kHexDigits[digit];
    }
    out.append(digits, static_cast<size_t>(n));
    if (i < 7) out += ':';
  }
  out += ']';
  return out;
}

}  // namespace palomerine::base
