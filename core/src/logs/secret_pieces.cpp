#include "core/src/logs/secret_pieces.h"

#include <algorithm>
#include <utility>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/environment_proxy.h"
#include "base/src/percent_encoding.h"
#include "base/src/proxy_environment.h"
#include "base/src/text_escapes.h"
#include "base/src/unicode_space.h"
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

// How a text may hold a piece: as written; escaped as in an address or a form
// ("%40", "+" for a space), as our redaction writes an address anew and other
// programs print one; or quoted by one of our writers besides (JSON, the
// log's quoted texts: "\\", "\"", "\t", "\u0001", "\u{1}").
enum class Reading { Written, Percent, Quoted };
constexpr Reading kReadings[] = {Reading::Written, Reading::Percent, Reading::Quoted};

// What a text reads as at one place.
struct Unit {
  base::BackslashEscape read;  // the bytes it stands for, and its length
  bool plus = false;           // a "+" that may also stand for a space
};

Unit unit_at(std::string_view text, std::size_t pos, Reading reading) {
  if (reading != Reading::Written) {
    if (const std::optional<char> byte = base::percent_escape_at(text, pos)) return {{{*byte}, 1, 3}};
    if (reading == Reading::Quoted) {
      if (const std::optional<base::BackslashEscape> escape = base::backslash_escape_at(text, pos)) return {*escape};
    }
  }
  return {{{text[pos]}, 1, 1}, reading != Reading::Written && text[pos] == '+'};
}

struct Match {
  std::size_t piece_bytes = 0;  // how much of the piece matched
  std::size_t end = 0;          // where the match ends in the text
};

// How far `piece` (ASCII lower case) matches `text` from `pos`, in any case,
// read as `reading` says.
Match match_at(std::string_view text, std::size_t pos, std::string_view piece, Reading reading) {
  Match match{0, pos};
  while (match.piece_bytes < piece.size() && match.end < text.size()) {
    const Unit unit = unit_at(text, match.end, reading);
    const std::string_view want = piece.substr(match.piece_bytes);
    const std::string_view bytes = unit.read.text();
    if (unit.plus && want.front() == ' ') {
      match.piece_bytes += 1;
    } else if (bytes.size() <= want.size() &&
               std::equal(bytes.begin(), bytes.end(), want.begin(),
                          [](char have, char wanted) { return base::ascii_lower(have) == wanted; })) {
      match.piece_bytes += bytes.size();
    } else {
      break;
    }
    match.end += unit.read.length;
  }
  return match;
}

// Calls `try_piece(piece, reading)` for each piece that may start at `pos`
// in some reading: those whose first byte is what the reading reads there.
template <class Try>
void each_candidate(const std::array<std::vector<std::string>, 256>& by_first, std::string_view text,
                    std::size_t pos, const Try& try_piece) {
  for (const Reading reading : kReadings) {
    const Unit unit = unit_at(text, pos, reading);
    for (const std::string& piece : by_first[lower_byte(unit.read.bytes.front())]) try_piece(piece, reading);
    if (unit.plus) {
      for (const std::string& piece : by_first[static_cast<unsigned char>(' ')]) try_piece(piece, reading);
    }
  }
}

using Decoding = std::string (*)(std::string_view);

std::string as_written(std::string_view text) { return std::string(text); }
std::string decoded_and_repaired(std::string_view text) { return base::to_valid_utf8(base::percent_decode(text)); }

// Calls `each` with every part of a repaired text between the U+FFFD
// characters, which stand for bytes that were not UTF-8: no run crosses one.
template <class Each>
void each_between_repairs(std::string_view text, const Each& each) {
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find(base::kReplacementCharacter, start), text.size());
    each(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + base::kReplacementCharacter.size();
  }
}

// Every run of `text` that starts at its start or after a delimiter and ends
// at a delimiter or its end is a part some reader may take for a user name, a
// password or a host. From each start only the shortest run that counts as a
// piece (as `read` gives it) is kept: every longer run from there holds it,
// and is masked with it.
template <class Add>
void add_runs(std::string_view text, Decoding read, const Add& add) {
  for (std::size_t start = 0;;) {
    for (std::size_t end = start;;) {
      end = std::min(text.find_first_of(kDelimiters, end), text.size());
      std::string run = read(text.substr(start, end - start));
      // A run that holds a repair is no piece, nor is any longer one from
      // here: they all hold it.
      if (run.find(base::kReplacementCharacter) != std::string::npos) break;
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

// The bytes of what separates two words at `pos`: ASCII punctuation, white
// space, a control character or the U+FFFD of a repair; 0 within a word.
std::size_t separator_bytes(std::string_view text, std::size_t pos) {
  if (base::is_ascii_punctuation(text[pos]) || base::is_ascii_control(text[pos])) return 1;
  if (base::is_c1_control_at(text, pos)) return 2;
  if (text.substr(pos).starts_with(base::kReplacementCharacter)) return base::kReplacementCharacter.size();
  return base::unicode_space_length(text, pos);
}

// Every word of `text` that counts as a piece: a reader that splits a value
// at any punctuation (FFmpeg takes what stands between "[" and "]" for a
// host) then prints no word of it whole.
template <class Add>
void add_words(std::string_view text, const Add& add) {
  std::size_t start = 0;
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::size_t separator = pos < text.size() ? separator_bytes(text, pos) : 1;
    if (separator == 0) {
      ++pos;
      continue;
    }
    const std::string_view word = text.substr(start, pos - start);
    if (counts_as_piece(word)) add(std::string(word));
    pos += separator;
    start = pos;
  }
}

// Where `own`, our fixed text, ends when it stands in `text` at `pos`, each
// byte as written or in a backslash escape; 0 when it does not.
std::size_t own_text_at(std::string_view text, std::size_t pos, std::string_view own) {
  std::size_t matched = 0;
  while (matched < own.size()) {
    if (pos >= text.size()) return 0;
    if (text[pos] == own[matched]) {
      ++pos;
      ++matched;
      continue;
    }
    const std::optional<base::BackslashEscape> escape = base::backslash_escape_at(text, pos);
    if (!escape || !own.substr(matched).starts_with(escape->text())) return 0;
    pos += escape->length;
    matched += escape->size;
  }
  return pos;
}

// Whether a word may start at `pos`: the text's start, or after ASCII
// punctuation, white space or a control character.
bool starts_word(std::string_view text, std::size_t pos) {
  if (pos == 0) return true;
  const char before = text[pos - 1];
  return base::is_ascii_punctuation(before) || base::is_ascii_control(before) || before == ' ';
}

// Whether a word ends at `end`, as the mask's words end: the text's end or a
// separator, or after punctuation.
bool ends_word(std::string_view text, std::size_t end) {
  return end == text.size() || separator_bytes(text, end) > 0 || base::is_ascii_punctuation(text[end - 1]);
}

}  // namespace

SecretPieces SecretPieces::of_proxy_variables(std::span<const base::NamedProxyValue> variables) {
  SecretPieces pieces;
  const auto add = [&pieces](std::string piece) { pieces.add(std::move(piece)); };
  for (const auto& [name, value] : variables) {
    pieces.names_.push_back(name);
    const std::optional<std::string_view> userinfo = base::proxy_userinfo(value);
    if (!userinfo) continue;
    // Each form is decoded from the bytes as written, as a reader decodes
    // them, and then repaired.
    const std::string decoded = base::percent_decode(*userinfo);
    const std::string written_form = base::to_valid_utf8(*userinfo);
    const std::string decoded_form = base::to_valid_utf8(decoded);
    each_between_repairs(written_form, [&](std::string_view part) {
      add_runs(part, as_written, add);
      add_runs(part, decoded_and_repaired, add);
    });
    // Escaped delimiters ("%40", "%3A") split the decoded text further.
    each_between_repairs(decoded_form, [&](std::string_view part) { add_runs(part, as_written, add); });
    add_words(written_form, add);
    add_words(decoded_form, add);
    // libcurl decodes a host it has decoded once again.
    add_words(base::to_valid_utf8(base::percent_decode(decoded)), add);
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

std::size_t SecretPieces::longest_text() const { return base::kMaxBackslashEscapeBytes * longest_; }

std::size_t SecretPieces::whole_match(std::string_view text, std::size_t pos) const {
  std::size_t longest = 0;
  each_candidate(by_first_, text, pos, [&](const std::string& piece, Reading reading) {
    const Match match = match_at(text, pos, piece, reading);
    if (match.piece_bytes == piece.size()) longest = std::max(longest, match.end - pos);
  });
  return longest;
}

std::size_t SecretPieces::own_refusal_at(std::string_view text, std::size_t pos) const {
  if (!text.substr(pos).starts_with(base::kProxyRefusalStart) || !starts_word(text, pos)) return 0;
  for (const std::string& name : names_) {
    const std::size_t after_name = own_text_at(text, pos + base::kProxyRefusalStart.size(), name);
    if (after_name == 0) continue;
    const std::size_t after_used = own_text_at(text, after_name, base::kProxyRefusalMiddle);
    if (after_used == 0) continue;
    for (const std::string& reason : base::proxy_refusal_reasons()) {
      const std::size_t end = own_text_at(text, after_used, reason);
      if (end != 0 && ends_word(text, end)) return end - pos;
    }
  }
  return 0;
}

std::optional<std::string> SecretPieces::mask(std::string_view text) const {
  if (empty()) return std::nullopt;
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (const std::size_t own = own_refusal_at(text, pos)) {
      pos += own;
      continue;
    }
    const std::size_t matched = whole_match(text, pos);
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
  for (std::size_t start = text.size() - std::min(text.size(), base::kMaxBackslashEscapeBytes); start < text.size();
       ++start) {
    if (base::is_cut_escape(text.substr(start))) {
      before = text.substr(0, start);
      break;
    }
  }
  const std::size_t from = before.size() - std::min(before.size(), longest_text());
  for (std::size_t start = from; start < before.size(); ++start) {
    bool reaches_end = false;
    each_candidate(by_first_, before, start, [&](const std::string& piece, Reading reading) {
      reaches_end = reaches_end || match_at(before, start, piece, reading).end == before.size();
    });
    if (reaches_end) return text.size() - start;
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
  static const SecretPieces& pieces =
      *new SecretPieces(SecretPieces::of_proxy_variables(base::user_proxy_variables()));
  return pieces;
}

std::optional<std::string> mask_proxy_secrets(std::string_view text) { return proxy_secret_pieces().mask(text); }

std::string mask_and_cut(std::string text, std::size_t max_bytes, const SecretPieces& pieces) {
  if (pieces.empty()) return base::cut_text(std::move(text), max_bytes);
  const std::size_t full_bytes = text.size();
  // A piece that starts within the bound ends within this head, escaped or
  // not. One that the head's end cuts goes: masks before it may bring it
  // within the bound.
  const std::size_t head_bytes = max_bytes + pieces.longest_text();
  const bool whole = full_bytes <= head_bytes;
  if (!whole) text = pieces.head(std::move(text), head_bytes);
  if (std::optional<std::string> masked = pieces.mask(text)) text = std::move(*masked);
  return whole ? base::cut_text(std::move(text), max_bytes) : base::cut_head(std::move(text), max_bytes, full_bytes);
}

}  // namespace palomerine::core::logs
