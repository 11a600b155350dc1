// proxy_pieces.h: what no log line and no page event may show of a proxy
// variable's value, listed the long way from the value as written, for tests
// to check against: all that stands between its scheme (with the "://" after
// it; from the start of a value without one) and its last "@" is a user name
// and password, however a program splits it. Every part of that text which
// starts at its start or after one of ":", "/", "?", "#" and "@" and ends at
// its end or before one, as written and percent-decoded, also in the decoded
// text; and every word of it (a run between ASCII punctuation, spaces and
// controls), as written, decoded once and decoded twice: of four characters
// or more and not only digits. In ASCII lower case. Where the user
// information stands is read here by hand, not by the code under test, so
// that a reading of the value that loses a piece shows. For the tests of
// programs that link base.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/percent_encoding.h"

namespace palomerine::rig {

inline std::vector<std::string> proxy_pieces(std::string_view value) {
  const std::size_t at = value.rfind('@');
  if (at == std::string_view::npos) return {};
  std::size_t start = 0;
  const std::size_t slashes = value.find("://");
  if (slashes != std::string_view::npos && slashes > 0 && slashes < at &&
      std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(slashes), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      })) {
    start = slashes + 3;
  }
  const std::string userinfo(value.substr(start, at - start));
  std::vector<std::string> pieces;
  const auto keep = [&pieces](const std::string& piece) {
    std::size_t chars = 0;
    for (char c : piece) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (chars >= 4 && !base::all_ascii_digits(piece)) pieces.push_back(base::ascii_lowercase(piece));
  };
  for (const bool decoded : {false, true}) {
    const std::string text = decoded ? base::percent_decode(userinfo) : userinfo;
    const auto boundary = [&text](std::size_t i) { return std::string_view(":/?#@").find(text[i]) != std::string::npos; };
    for (std::size_t from = 0; from <= text.size(); ++from) {
      if (from > 0 && !boundary(from - 1)) continue;
      for (std::size_t end = from; end <= text.size(); ++end) {
        if (end < text.size() && !boundary(end)) continue;
        const std::string part = text.substr(from, end - from);
        keep(part);
        if (!decoded) keep(base::percent_decode(part));
      }
    }
  }
  const auto keep_words = [&keep](const std::string& text) {
    std::string word;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte <= 0x20 || byte == 0x7F || (byte < 0x80 && std::ispunct(byte))) {
        keep(word);
        word.clear();
      } else {
        word += c;
      }
    }
    keep(word);
  };
  keep_words(userinfo);
  keep_words(base::percent_decode(userinfo));
  keep_words(base::percent_decode(base::percent_decode(userinfo)));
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
