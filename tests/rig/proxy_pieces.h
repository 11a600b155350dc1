// proxy_pieces.h: what no log line and no page event may show of a proxy
// variable's value, listed the long way for tests to check against: every
// part of its user information (base::proxy_userinfo's, which stands in the
// value's authority before its last "@") that starts at its start or
// after one of ":", "/", "?", "#" and "@" and ends at its end or before one,
// as written and percent-decoded, also in the decoded user information, of
// four characters or more and not only digits. In ASCII lower case. For
// the tests of programs that link base.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/environment_proxy.h"
#include "base/src/percent_encoding.h"

namespace palomerine::rig {

inline std::vector<std::string> proxy_pieces(std::string_view value) {
  const std::optional<std::string_view> found = base::proxy_userinfo(value);
  if (!found) return {};
  const std::string userinfo(*found);
  std::vector<std::string> pieces;
  const auto keep = [&pieces](const std::string& piece) {
    std::size_t chars = 0;
    for (char c : piece) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (chars >= 4 && !base::all_ascii_digits(piece)) pieces.push_back(base::ascii_lowercase(piece));
  };
  for (const bool decoded : {false, true}) {
    const std::string text = decoded ? base::percent_decode(userinfo) : userinfo;
    const auto boundary = [&text](std::size_t i) { return std::string_view(":/?#@").find(text[i]) != std::string::npos; };
    for (std::size_t start = 0; start <= text.size(); ++start) {
      if (start > 0 && !boundary(start - 1)) continue;
      for (std::size_t end = start; end <= text.size(); ++end) {
        if (end < text.size() && !boundary(end)) continue;
        const std::string part = text.substr(start, end - start);
        keep(part);
        if (!decoded) keep(base::percent_decode(part));
      }
    }
  }
  std::sort(pieces.begin(), pieces.end());
  pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
  return pieces;
}

// The first piece of `pieces` that `text` shows, in any case; "" when none.
inline std::string shown_piece(const std::string& text, const std::vector<std::string>& pieces) {
  const std::string lower = base::ascii_lowercase(text);
  for (const std::string& piece : pieces) {
    if (lower.find(piece) != std::string::npos) return piece;
  }
  return {};
}

}  // namespace palomerine::rig
