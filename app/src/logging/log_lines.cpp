// log_lines.cpp: timestamps, short targets and the assembly of a line.
#include "app/src/logging/log_lines.h"

#include <algorithm>
#include <charconv>

#include "base/src/utf8.h"
#include "core/src/logs/redact.h"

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

std::string_view short_log_target(std::string_view target) {
  const std::string_view head = target.substr(0, target.find("::"));
  return head == kAppCrate ? kAppShortTarget : head;
}

std::string escape_control_characters(std::string message) {
  auto is_c0 = [](unsigned char c) { return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7f; };
  // U+0080 to U+009F are the bytes C2 80 to C2 9F in UTF-8.
  auto is_c1_at = [&message](std::size_t i) {
    return static_cast<unsigned char>(message[i]) == 0xc2 && i + 1 < message.size() &&
           static_cast<unsigned char>(message[i + 1]) >= 0x80 && static_cast<unsigned char>(message[i + 1]) <= 0x9f;
  };
  bool any = false;
  for (std::size_t i = 0; i < message.size() && !any; ++i) {
    any = is_c0(static_cast<unsigned char>(message[i])) || is_c1_at(i);
  }
  if (!any) return message;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(message.size() + 16);
  auto append_escape = [&out](unsigned code) {
    out += "\\u{";
    if (code >= 0x10) out += kHex[code >> 4];
    out += kHex[code & 0xf];
    out += '}';
  };
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    if (is_c0(c)) {
      append_escape(c);
    } else if (is_c1_at(i)) {
      append_escape(static_cast<unsigned char>(message[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string indent_continuation_lines(std::string message) {
  const auto breaks = static_cast<std::size_t>(std::count(message.begin(), message.end(), '\n'));
  if (breaks == 0) return message;
  std::string out;
  out.reserve(message.size() + breaks * kContinuationIndent.size());
  for (char c : message) {
    out += c;
    if (c == '\n') out += kContinuationIndent;
  }
  return out;
}

std::string format_log_line(base::LogLevel level, std::string_view target, std::string message,
                            const LogTimestamp& timestamp) {
  // Cut after redaction, so that no address loses the part that would have
  // shown it holds a secret.
  const std::string body = indent_continuation_lines(escape_control_characters(
      base::cut_text(core::logs::redact_urls(std::move(message)), base::kMaxMessageBytes)));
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
