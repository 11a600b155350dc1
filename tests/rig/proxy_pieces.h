// proxy_pieces.h: what no log line and no page event may show of a proxy
// variable's value, listed the long way from the value as written, for tests
// to check against: all that stands between its scheme (with the ":" and the
// one to three "/" after it; from the start of a value without one) and its
// last "@" is a user name and password, however a program splits it. Each
// form of that text (as written, percent-decoded once and decoded twice) is
// first repaired as our readers repair a line: each maximal part that is not
// UTF-8 becomes U+FFFD, and no piece holds one. Its words are the runs
// between ASCII punctuation, white space as Unicode has it, controls (C0,
// DEL, C1) and U+FFFD, in each form. Its runs are the parts of the text as
// written and decoded once which start at its start or after one of ":",
// "/", "?", "#", "@" and U+FFFD and end at its end or before one, and each
// such part of the written text decoded. A piece has four characters or more
// and is not only digits; all are listed in ASCII lower case. Where the user
// information stands is read here by hand, not by the code under test, so
// that a reading of the value that loses a piece shows.
// core/tests/secret_pieces_test.cpp, app/tests/proxy_secrets_gui_test.cpp and
// tools/fuzz/log_line_fuzz.cpp check texts against these lists (the fuzz
// target checks what the mask writes against the words alone); the tests of
// tests/rig/unusable_proxies.h's values look for their own marker instead
// (every piece of those starts with "Q"). For the tests of programs that link
// base.
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/percent_encoding.h"
#include "base/src/unicode_space.h"
#include "base/src/utf8.h"

namespace palomerine::rig {

// What stands between the value's scheme and its last "@"; none without one.
// A scheme is what libcurl takes for one: up to 40 letters, digits, "+", "-"
// and ".", then ":" and one to three "/".
inline std::optional<std::string> userinfo_by_hand(std::string_view value) {
  const std::size_t at = value.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  static const std::regex kScheme("[A-Za-z0-9+.-]{1,40}:/{1,3}");
  std::match_results<std::string_view::const_iterator> scheme;
  const bool has_scheme =
      std::regex_search(value.begin(), value.end(), scheme, kScheme, std::regex_constants::match_continuous);
  const std::size_t start = has_scheme ? static_cast<std::size_t>(scheme.length(0)) : 0;
  return std::string(value.substr(start, at - start));
}

// The user information in its three forms, each repaired.
inline std::vector<std::string> userinfo_forms(const std::string& userinfo) {
  const std::string once = base::percent_decode(userinfo);
  return {base::to_valid_utf8(userinfo), base::to_valid_utf8(once), base::to_valid_utf8(base::percent_decode(once))};
}

// The code point of valid UTF-8 `text` that starts at `pos`, and its bytes.
inline std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length =
      std::min<std::size_t>(lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4, text.size() - pos);
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  return {c, length};
}

// Adds `piece`, in lower case, when it counts: four characters (bytes that
// start one) or more, not only digits, and no U+FFFD.
inline void keep_piece(std::vector<std::string>& pieces, std::string_view piece) {
  const auto chars = std::count_if(piece.begin(), piece.end(), [](char c) { return !base::is_utf8_continuation(c); });
  if (chars >= 4 && !base::all_ascii_digits(piece) && piece.find(base::kReplacementCharacter) == std::string::npos) {
    pieces.push_back(base::ascii_lowercase(piece));
  }
}

inline void sort_unique(std::vector<std::string>& pieces) {
  std::sort(pieces.begin(), pieces.end());
  pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
}

// The words of the value's user information, sorted, each once.
inline std::vector<std::string> proxy_words(std::string_view value) {
  const std::optional<std::string> userinfo = userinfo_by_hand(value);
  if (!userinfo) return {};
  const auto ends_word = [](char32_t c) {
    return c <= 0x20 || c == 0x7F || (c < 0x80 && std::ispunct(static_cast<int>(c))) || (c >= 0x80 && c <= 0x9F) ||
           base::is_unicode_space(c) || c == 0xFFFD;
  };
  std::vector<std::string> words;
  for (const std::string& form : userinfo_forms(*userinfo)) {
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < form.size();) {
      const auto [c, length] = code_point_at(form, pos);
      pos += length;
      if (ends_word(c)) {
        keep_piece(words, form.substr(start, pos - length - start));
        start = pos;
      }
    }
    keep_piece(words, form.substr(start));
  }
  sort_unique(words);
  return words;
}

// The words and runs of the value's user information, sorted, each once.
inline std::vector<std::string> proxy_pieces(std::string_view value) {
  std::vector<std::string> pieces = proxy_words(value);
  const std::optional<std::string> userinfo = userinfo_by_hand(value);
  if (!userinfo) return pieces;
  const std::vector<std::string> forms = userinfo_forms(*userinfo);
  for (const bool decoded : {false, true}) {
    const std::string& text = forms[decoded ? 1 : 0];
    // Where a run may start or end: the text's ends, and the bounds of a
    // delimiter or a U+FFFD.
    std::vector<bool> starts(text.size() + 1, false), ends(text.size() + 1, false);
    starts[0] = ends[text.size()] = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t length = std::string_view(":/?#@").find(text[i]) != std::string_view::npos ? 1
                                 : std::string_view(text).substr(i).starts_with(base::kReplacementCharacter)
                                     ? base::kReplacementCharacter.size()
                                     : 0;
      if (length == 0) continue;
      ends[i] = true;
      starts[i + length] = true;
    }
    for (std::size_t from = 0; from <= text.size(); ++from) {
      for (std::size_t end = from; end <= text.size() && starts[from]; ++end) {
        if (!ends[end]) continue;
        const std::string_view part = std::string_view(text).substr(from, end - from);
        keep_piece(pieces, part);
        // Without a "%", a part reads decoded as written.
        if (!decoded && part.find('%') != std::string_view::npos) {
          keep_piece(pieces, base::into_valid_utf8(base::percent_decode(part)));
        }
        // Every longer part holds the U+FFFD that stands here.
        if (std::string_view(text).substr(end).starts_with(base::kReplacementCharacter)) break;
      }
    }
  }
  sort_unique(pieces);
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
