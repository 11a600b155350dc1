#include "core/src/logs/secret_pieces.h"

#include <algorithm>
#include <utility>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/environment_proxy.h"
#include "base/src/percent_encoding.h"
#include "base/src/utf8.h"

namespace palomerine::core::logs {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kDelimiters = ":/?#@";
constexpr std::size_t kMinPieceChars = 4;

bool counts_as_piece(std::string_view text) {
  return base::utf8_char_count(text) >= kMinPieceChars && !base::all_ascii_digits(text);
}

std::size_t lower_byte(char c) { return static_cast<unsigned char>(base::ascii_lower(c)); }

// The byte at `pos` of `text` and where the next starts; read `decoded`, an
// escape "%XX" is the one byte it stands for.
std::pair<char, std::size_t> byte_at(std::string_view text, std::size_t pos, bool decoded) {
  if (decoded) {
    if (const std::optional<char> byte = base::percent_escape_at(text, pos)) return {*byte, pos + 3};
  }
  return {text[pos], pos + 1};
}

struct Match {
  std::size_t piece_bytes = 0;  // how much of the piece matched
  std::size_t end = 0;          // where the match ends in the text
};

// How far `piece` (ASCII lower case) matches `text` from `pos`, in any case.
// Read `decoded`, escapes in the text match the bytes they stand for and "+"
// also matches a space, as in form pairs: our redaction writes an address
// anew with escapes of its own, and another program may print a piece
// escaped, in whole or in part.
Match match_at(std::string_view text, std::size_t pos, std::string_view piece, bool decoded) {
  Match match{0, pos};
  while (match.piece_bytes < piece.size() && match.end < text.size()) {
    const auto [byte, next] = byte_at(text, match.end, decoded);
    const char want = piece[match.piece_bytes];
    if (base::ascii_lower(byte) != want && !(decoded && byte == '+' && want == ' ')) break;
    ++match.piece_bytes;
    match.end = next;
  }
  return match;
}

// The text bytes of the longest piece of `list` that stands whole at `pos`,
// as written or escaped; 0 when none does.
std::size_t whole_match(std::string_view text, std::size_t pos, const std::vector<std::string>& list) {
  std::size_t longest = 0;
  for (const std::string& piece : list) {
    for (const bool decoded : {false, true}) {
      const Match match = match_at(text, pos, piece, decoded);
      if (match.piece_bytes == piece.size()) longest = std::max(longest, match.end - pos);
    }
  }
  return longest;
}

using Reading = std::string (*)(std::string_view);

std::string as_written(std::string_view text) { return std::string(text); }

// Every run of `text` that starts at its start or after a delimiter and ends
// at a delimiter or its end is a part some reader may take for a user name, a
// password or a host. From each start only the shortest run that counts as a
// piece (as `read` gives it) is kept: every longer run from there holds it,
// and is masked with it.
template <class Add>
void add_runs(std::string_view text, Reading read, const Add& add) {
  for (std::size_t start = 0;;) {
    for (std::size_t end = start;;) {
      end = std::min(text.find_first_of(kDelimiters, end), text.size());
      std::string run = read(text.substr(start, end - start));
      if (counts_as_piece(run)) {
        add(std::move(run));
        break;
      }
      if (end == text.size()) break;
      ++end;
    }
    const std::size_t next = text.find_first_of(kDelimiters, start);
    if (next == std::string_view::npos) break;
    start = next + 1;
  }
}

}  // namespace

SecretPieces SecretPieces::of_proxy_values(std::span<const std::string> values) {
  SecretPieces pieces;
  const auto add = [&pieces](std::string piece) { pieces.add(std::move(piece)); };
  for (const std::string& value : values) {
    const std::optional<std::string_view> userinfo = base::proxy_userinfo(value);
    if (!userinfo) continue;
    add_runs(*userinfo, as_written, add);
    add_runs(*userinfo, base::percent_decode, add);
    // Escaped delimiters ("%40", "%3A") split the decoded text further.
    add_runs(base::percent_decode(*userinfo), as_written, add);
  }
  return pieces;
}

void SecretPieces::add(std::string piece) {
  piece = base::ascii_lowercase(piece);
  std::vector<std::string>& list = by_first_[static_cast<unsigned char>(piece.front())];
  if (std::find(list.begin(), list.end(), piece) != list.end()) return;
  longest_ = std::max(longest_, piece.size());
  list.push_back(std::move(piece));
}

std::optional<std::string> SecretPieces::mask(std::string_view text) const {
  if (empty()) return std::nullopt;
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t matched = whole_match(text, pos, by_first_[lower_byte(text[pos])]);
    // A piece may also start with an escape of its first byte.
    if (const char first = byte_at(text, pos, true).first; first != text[pos]) {
      matched = std::max(matched, whole_match(text, pos, by_first_[lower_byte(first)]));
    }
    if (matched == 0) {
      ++pos;
      continue;
    }
    if (!out) out.emplace().reserve(text.size());
    out->append(text.substr(copied, pos - copied));
    *out += kMask;
    pos += matched;
    copied = pos;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

std::size_t SecretPieces::cut_piece_bytes(std::string_view text) const {
  if (empty()) return 0;
  // An escape the cut fell in goes with what it follows.
  std::string_view before = text;
  if (const std::size_t percent = text.rfind('%'); percent != std::string_view::npos && text.size() - percent < 3) {
    before = text.substr(0, percent);
  }
  // A piece escaped whole takes three bytes a byte.
  const std::size_t from = before.size() > 3 * longest_ ? before.size() - 3 * longest_ : 0;
  for (std::size_t start = from; start < before.size(); ++start) {
    for (const std::vector<std::string>& list : by_first_) {
      for (const std::string& piece : list) {
        for (const bool decoded : {false, true}) {
          if (match_at(before, start, piece, decoded).end == before.size()) return text.size() - start;
        }
      }
    }
  }
  return text.size() - before.size();
}

std::string SecretPieces::head(std::string text, std::size_t max_bytes) const {
  text.resize(base::utf8_floor_boundary(text, max_bytes));
  text.resize(text.size() - cut_piece_bytes(text));
  return text;
}

const SecretPieces& proxy_secret_pieces() {
  // Never destroyed: detached threads may still log at exit.
  static const SecretPieces& pieces = *new SecretPieces(SecretPieces::of_proxy_values(base::proxy_variable_values()));
  return pieces;
}

std::optional<std::string> mask_proxy_secrets(std::string_view text) { return proxy_secret_pieces().mask(text); }

std::string mask_and_cut(std::string text, std::size_t max_bytes, const SecretPieces& pieces) {
  if (pieces.empty()) return base::cut_text(std::move(text), max_bytes);
  const std::size_t full_bytes = text.size();
  // A piece that starts within the bound ends within this head, escaped or
  // not. One that the head's end cuts goes: masks before it may bring it
  // within the bound.
  const std::size_t head_bytes = max_bytes + 3 * pieces.longest();
  const bool whole = full_bytes <= head_bytes;
  if (!whole) text = pieces.head(std::move(text), head_bytes);
  if (std::optional<std::string> masked = pieces.mask(text)) text = std::move(*masked);
  return whole ? base::cut_text(std::move(text), max_bytes) : base::cut_head(std::move(text), max_bytes, full_bytes);
}

}  // namespace palomerine::core::logs
