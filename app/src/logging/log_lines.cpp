// log_lines.cpp: timestamps, short targets and the assembly of a line.
#include "app/src/logging/log_lines.h"

#include <algorithm>
#include <charconv>

#include "base/src/char_class.h"
#include "base/src/utf8.h"
#include "core/src/logs/log_redaction.h"

namespace palomerine::app::logging {
namespace {

constexpr std::string_view kAppCrate = "palomerine_desktop";
constexpr std::string_view kAppShortTarget = "app";
constexpr std::string_view kContinuationIndent = "    ";
constexpr std::size_t kLevelWidth = 5;

// `value` in decimal, zero-padded to `width` digits after any sign. to_chars
// rather than printf: the digits must not depend on the locale.
void append_padded(std::string& out, long long value, int width) {
  char digits[24];
  const bool negative = value < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const int count = static_cast<int>(end - digits);
  if (negative) out += '-';
  if (count < width) out.append(static_cast<std::size_t>(width - count), '0');
  out.append(digits, end);
}

// The ASCII controls written as escapes: all but tab and line feed.
bool is_escaped_control(char c) { return base::is_ascii_control(c) && c != '\n' && c != '\t'; }

bool needs_rewriting(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || is_escaped_control(text[i]) || base::is_c1_control_at(text, i)) return true;
  }
  return false;
}

// "\u{7f}": the longest written form of one piece.
constexpr std::size_t kLongestPiece = 6;

// Appends the written form of the piece of `text` at `pos` (one character,
// control or line feed; bytes that are not UTF-8 go as they are, never split
// from the continuation bytes after them) and returns where the next starts.
std::size_t append_written_piece(std::string& out, std::string_view text, std::size_t pos) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto append_escape = [&out](unsigned code) {
    out += "\\u{";
    if (code >= 0x10) out += kHex[code >> 4];
    out += kHex[code & 0xf];
    out += '}';
  };
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c == '\n') {
    out += '\n';
    out += kContinuationIndent;
    return pos + 1;
  }
  if (is_escaped_control(text[pos])) {
    append_escape(c);
    return pos + 1;
  }
  if (base::is_c1_control_at(text, pos)) {
    append_escape(static_cast<unsigned char>(text[pos + 1]));
    return pos + 2;
  }
  const std::size_t end = base::utf8_char_end(text, pos);
  out.append(text.substr(pos, end - pos));
  return end;
}

// The target up to its first "::"; "palomerine_desktop" is written as "app".
std::string_view short_log_target(std::string_view target) {
  const std::string_view head = target.substr(0, target.find("::"));
  return head == kAppCrate ? kAppShortTarget : head;
}

}  // namespace

LogTimestamp format_log_timestamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return format_log_timestamp_at(now);
}

LogTimestamp format_log_timestamp_at(const timespec& now) {
  tm local{};
  const time_t seconds = now.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) {
    local = tm{};  // far outside any calendar the system knows; write zeros
    local.tm_year = -1900;
  }
  LogTimestamp out;
  out.date.reserve(10);
  append_padded(out.date, static_cast<long long>(local.tm_year) + 1900, 4);
  out.date += '-';
  append_padded(out.date, local.tm_mon + 1, 2);
  out.date += '-';
  append_padded(out.date, local.tm_mday, 2);
  out.time.reserve(12);
  append_padded(out.time, local.tm_hour, 2);
  out.time += ':';
  append_padded(out.time, local.tm_min, 2);
  out.time += ':';
  append_padded(out.time, local.tm_sec, 2);
  out.time += '.';
  append_padded(out.time, now.tv_nsec / 1'000'000, 3);
  return out;
}

bool is_log_timestamp(std::string_view text) {
  // The year is all that may grow; the rest is fixed, digits and separators.
  constexpr std::string_view kAfterYear = "-00-00 00:00:00.000";
  if (text.size() < 4 + kAfterYear.size()) return false;
  const std::size_t year = text.size() - kAfterYear.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char shape = i < year ? '0' : kAfterYear[i - year];
    if (shape == '0' ? !base::is_ascii_digit(text[i]) : text[i] != shape) return false;
  }
  return true;
}

std::string written_log_message(std::string message, std::size_t max_bytes, std::optional<std::size_t> head_of) {
  const std::string_view text = message;
  if (!head_of && text.size() <= max_bytes && !needs_rewriting(text)) return message;
  const std::string note = base::cut_note(head_of.value_or(text.size()));
  const std::size_t room = max_bytes > note.size() ? max_bytes - note.size() : 0;
  std::string out;
  out.reserve(std::min(text.size(), max_bytes) + kLongestPiece);
  std::size_t fits = 0;  // the written length at the last piece's end within `room`
  for (std::size_t pos = 0; pos < text.size();) {
    pos = append_written_piece(out, text, pos);
    if (out.size() <= room) fits = out.size();
    if (out.size() > max_bytes) {
      out.resize(fits);
      out += note;
      return out;
    }
  }
  if (head_of) {
    out.resize(fits);
    out += note;
  }
  return out;
}

std::string format_log_line(base::LogLevel level, std::string_view target, std::string message,
                            const LogTimestamp& timestamp) {
  // Redacted before the cut, so that no address loses the part that would
  // have shown it holds a secret, and no secret is cut in two.
  const std::size_t message_bytes = message.size();
  core::logs::RedactedHead head = core::logs::redact_message_head(std::move(message), base::kMaxMessageBytes);
  const std::string body = written_log_message(std::move(head.text), base::kMaxMessageBytes,
                                               head.whole ? std::nullopt : std::optional(message_bytes));
  const std::string_view level_name = base::log_level_name(level);
  const std::string_view short_target = short_log_target(target);
  std::string line;
  line.reserve(timestamp.date.size() + timestamp.time.size() + kLevelWidth + short_target.size() +
               body.size() + 8);
  line += timestamp.date;
  line += ' ';
  line += timestamp.time;
  line += ' ';
  line += level_name;
  if (level_name.size() < kLevelWidth) line.append(kLevelWidth - level_name.size(), ' ');
  line += ' ';
  line += short_target;
  line += ": ";
  line += body;
  line += '\n';
  return line;
}

}  // namespace palomerine::app::logging
