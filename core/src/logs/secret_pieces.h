// secret_pieces.h: the user names and passwords of the proxies that the
// environment names, which no log line and no event for the page may show.
// Our own requests read a proxy variable one way, but libmpv's FFmpeg and the
// external mpv read the same variables themselves and split a value their own
// way: what one takes for a password, another takes for a host and prints in
// its errors ("Failed to resolve hostname ..."). So all that stands before a
// value's last "@" (base::proxy_userinfo) is masked in two kinds of pieces.
// The runs between ":", "/", "?", "#" and "@" are the parts readers are known
// to take (the user name, the password, what libcurl takes for a host), as
// written and percent-decoded. The words, runs between ASCII punctuation,
// white space (Unicode's) and control characters (C0, DEL, C1), are our guess
// at where the other readers split (FFmpeg takes what stands between "[" and
// "]" for a host), as written, decoded once and decoded twice. The readers
// of libmpv's messages and of the log's tail repair a line before it is
// masked (each maximal part that is not UTF-8 becomes U+FFFD,
// base::to_valid_utf8), so each form is repaired so too, and a U+FFFD ends a
// word and a run as punctuation ends a word: no piece holds a byte that is
// not UTF-8, and the words around one are masked however a line writes it,
// raw, repaired or percent-escaped. A piece counts when it
// has four characters or more and is not only digits: shorter ones and
// numbers cannot be told from ordinary text. Our own refusal of a value
// (base::read_proxy's "the proxy in <variable> is not used: <reason>", for
// a variable of the environment and a reason of base::proxy_refusal_reasons)
// is fixed text that quotes nothing of it: it stays whole, so that it always
// names its variable and what is wrong, even where a word of it ("proxy",
// "host") is one of the value's too. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/proxy_environment.h"

namespace palomerine::core::logs {

class SecretPieces {
 public:
  SecretPieces() = default;

  // The pieces of these proxy variables' values, and our refusals naming
  // them.
  static SecretPieces of_proxy_variables(std::span<const base::NamedProxyValue> variables);

  bool empty() const { return longest_ == 0; }
  // The most bytes a text takes to hold a piece, escaped in any of the ways
  // mask() reads.
  std::size_t longest_text() const;

  // `text` with every piece, in any ASCII case, replaced by "***"; none when
  // no piece stands in it. Our refusal is passed over where it starts a word
  // and ends one, as written or with backslash escapes ("\"" for a quote). A piece counts as written, percent-escaped
  // (wholly or in part, "+" for a space) and as our writers quote it: JSON's
  // and the log's backslash escapes ("\\", "\"", "\t", "\u0009", "\u{9}"),
  // one level deep. Left to right, the longest piece at each place: what
  // stays around a mask holds no whole piece either.
  std::optional<std::string> mask(std::string_view text) const;

  // How many bytes at the end of `text` could be the start of a piece cut
  // off there, as written or escaped: to be dropped when the text was cut
  // from a longer one.
  std::size_t cut_piece_bytes(std::string_view text) const;

  // `text` cut to at most `max_bytes`, after a whole UTF-8 character, and
  // then without the start of a piece the cut fell in (cut_piece_bytes).
  std::string head(std::string text, std::size_t max_bytes) const;

 private:
  void add(std::string piece);
  // The text bytes of the longest piece that stands whole at `pos`; 0 when
  // none does.
  std::size_t whole_match(std::string_view text, std::size_t pos) const;
  // The text bytes of our refusal that stands at `pos`; 0 when none does.
  std::size_t own_refusal_at(std::string_view text, std::size_t pos) const;

  // By first byte (ASCII lower case), each piece once; mask() tries every
  // piece of a list and keeps the longest match.
  std::array<std::vector<std::string>, 256> by_first_{};
  std::size_t longest_ = 0;
  // The variables our refusals may name.
  std::vector<std::string> names_;
};

// The pieces of the proxy variables of this process's environment, as the
// user set them (a refused value's too, which start-up has replaced), read
// once, at the first call. Start-up calls it before it starts a thread, so
// that no other thread's change to the environment can meet the read.
const SecretPieces& proxy_secret_pieces();

// proxy_secret_pieces().mask(text).
std::optional<std::string> mask_proxy_secrets(std::string_view text);

// `text` with the pieces masked and cut as base::cut_text cuts it, at the
// cost of its first `max_bytes` and a piece's length; a cut's note names the
// text's length as it came.
std::string mask_and_cut(std::string text, std::size_t max_bytes,
                         const SecretPieces& pieces = proxy_secret_pieces());

}  // namespace palomerine::core::logs
