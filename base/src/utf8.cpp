// utf8.cpp: the well-formed byte sequences, and the walk that finds where each
// character, or each maximal invalid subpart, ends.
#include "base/src/utf8.h"

#include <cstdint>

#include "base/src/number_text.h"

namespace palomerine::base {
namespace {

constexpr std::size_t kMaxCharBytes = 4;

// The well-formed sequences by their first byte. Only the second byte has a
// range narrower than 80..BF; that narrowing is what refuses overlong forms
// (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
struct LeadRule {
  uint8_t first_lo, first_hi;    // the lead bytes of this row
  uint8_t length;                // bytes in the whole sequence
  uint8_t second_lo, second_hi;  // allowed range of the second byte
};
constexpr LeadRule kLeadRules[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
};

struct Step {
  std::size_t length;  // bytes taken, at least 1
  bool valid;          // a whole character; otherwise one maximal invalid subpart
};

// The character or invalid subpart that starts at `pos` (< bytes.size()).
Step next_step(std::string_view bytes, std::size_t pos) {
  const auto lead = static_cast<uint8_t>(bytes[pos]);
  if (lead < 0x80) return {1, true};
  for (const LeadRule& rule : kLeadRules) {
    if (lead < rule.first_lo || lead > rule.first_hi) continue;
    const std::size_t available = bytes.size() - pos;
    std::size_t taken = 1;
    while (taken < rule.length) {
      if (taken == available) return {taken, false};
      const auto byte = static_cast<uint8_t>(bytes[pos + taken]);
      const uint8_t lo = taken == 1 ? rule.second_lo : 0x80;
      const uint8_t hi = taken == 1 ? rule.second_hi : 0xBF;
      if (byte < lo || byte > hi) return {taken, false};
      ++taken;
    }
    return {taken, true};
  }
  return {1, false};  // 80..C1 and F5..FF never start a character
}

// Offset of the first invalid subpart, or bytes.size() when there is none.
std::size_t valid_prefix_length(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Step step = next_step(bytes, pos);
    if (!step.valid) return pos;
    pos += step.length;
  }
  return pos;
}

std::string repair_from(std::string_view bytes, std::size_t pos) {
  std::string out;
  // Repairs are usually few; an invalid byte grows to three at most.
  out.reserve(bytes.size() + kReplacementCharacter.size());
  out.append(bytes.substr(0, pos));
  while (pos < bytes.size()) {
    const Step step = next_step(bytes, pos);
    if (step.valid) {
      out.append(bytes.substr(pos, step.length));
    } else {
      out.append(kReplacementCharacter);
    }
    pos += step.length;
  }
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return valid_prefix_length(bytes) == bytes.size(); }

std::string to_valid_utf8(std::string_view bytes) {
  const std::size_t valid = valid_prefix_length(bytes);
  if (valid == bytes.size()) return std::string(bytes);
  return repair_from(bytes, valid);
}

std::string into_valid_utf8(std::string text) {
  const std::size_t valid = valid_prefix_length(text);
  if (valid == text.size()) return text;
  return repair_from(text, valid);
}

std::size_t utf8_char_end(std::string_view text, std::size_t pos) {
  std::size_t end = pos + 1;
  while (end < text.size() && end - pos < kMaxCharBytes && is_utf8_continuation(text[end])) ++end;
  return end;
}

std::size_t utf8_char_count(std::string_view text) {
  std::size_t chars = 0;
  for (const char byte : text) chars += is_utf8_continuation(byte) ? 0 : 1;
  return chars;
}

std::string_view utf8_first_chars(std::string_view text, std::size_t max_chars) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < max_chars; ++chars) end = utf8_char_end(text, end);
  return text.substr(0, end);
}

std::size_t utf8_floor_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t end = max_bytes;
  // A continuation byte (10xxxxxx) at `end` means a character would be split.
  for (int back = 0; back < 3 && end > 0; ++back) {
    if (!is_utf8_continuation(text[end])) break;
    --end;
  }
  return end;
}

std::string cut_text(std::string text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  const std::size_t full_bytes = text.size();
  return cut_head(std::move(text), max_bytes, full_bytes);
}

std::string cut_head(std::string head, std::size_t max_bytes, std::size_t full_bytes) {
  const std::string note = cut_note(full_bytes);
  const std::size_t room = max_bytes > note.size() ? max_bytes - note.size() : 0;
  std::string out(head, 0, utf8_floor_boundary(head, room));
  out += note;
  return out;
}

std::string drop_cut_address(std::string text) {
  const std::size_t stop = text.find_last_of(" \t\n\v\f\r\"'<>");
  const std::size_t word = stop == std::string::npos ? 0 : stop + 1;
  if (text.find("://", word) == std::string::npos) return text;
  text.resize(word);
  text += "…";
  return text;
}

std::string cut_note(std::size_t full_bytes) { return "… (" + integer_text(full_bytes) + " bytes)"; }

}  // namespace palomerine::base
