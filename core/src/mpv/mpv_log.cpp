// mpv_log.cpp: forwarding, noise, causes and repeat records.
#include "core/src/mpv/mpv_log.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "base/src/char_class.h"
#include "base/src/number_text.h"
#include "base/src/unicode_space.h"

namespace palomerine::core::mpv {
namespace {

// Messages ffmpeg writes for every HLS stream of some hosts; they say nothing
// about a failure.
constexpr std::string_view kNoise[] = {
    "Disabling http_persistent",
    "Disabling http_multiple",
    "mime type is not rfc8216 compliant",
};

constexpr std::string_view kHttpErrorStart = "HTTP error ";
constexpr std::string_view kPassthroughRefusal = "Passthrough format unsupported";
// Three lines per message a minute keep a failing stream readable in the log.
constexpr std::uint32_t kWrittenRepeats = 3;
constexpr auto kRepeatWindow = std::chrono::seconds(60);

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// ffmpeg's "http: HTTP error 404 Not Found" (or https:), the failure behind a
// stream that did not open; curl's own errors where mpv streams through it.
void capture_cause(std::optional<std::string>& failure_cause, std::string_view prefix, std::string_view level,
                   std::string_view trimmed) {
  // The first cause wins: later errors change nothing until the caller empties the value.
  if (failure_cause) return;
  if (prefix == "ffmpeg") {
    // Splits at the first ": ", so "https: HTTP error 403 Forbidden" gives the protocol "https"
    // and keeps "HTTP error 403 Forbidden" as the cause.
    const std::size_t colon = trimmed.find(": ");
    if (colon == std::string_view::npos) return;
    const std::string_view protocol = trimmed.substr(0, colon);
    const std::string_view rest = trimmed.substr(colon + 2);
    if ((protocol == "http" || protocol == "https") && rest.size() >= kHttpErrorStart.size() &&
        rest.substr(0, kHttpErrorStart.size()) == kHttpErrorStart) {
      failure_cause = std::string(rest);
    }
  } else if (prefix == "curl" && (level == "error" || level == "fatal")) {
    failure_cause = std::string(trimmed);
  }
}

void write_summary(const RepeatRecord& record, const MpvLogWrite& write) {
  // The first three messages were written when they came, so 15 messages give "12 more like". The
  // early return also keeps the unsigned subtraction from wrapping.
  if (record.count <= kWrittenRepeats) return;
  write(record.level, base::integer_text(record.count - kWrittenRepeats) + " more like: " + record.text);
}

// The record seen first, to make room.
void drop_oldest(LogRepeats& repeats, const MpvLogWrite& write) {
  // The map is ordered by key, not by age, so the oldest record takes a scan; kMaxRepeatRecords
  // keeps that short.
  auto oldest = std::min_element(repeats.records.begin(), repeats.records.end(), [](const auto& a, const auto& b) {
    return a.second.first_seen < b.second.first_seen;
  });
  if (oldest == repeats.records.end()) return;
  // Written before the erase, or the number of left-out messages would be lost with the record.
  write_summary(oldest->second, write);
  repeats.records.erase(oldest);
}

}  // namespace

void write_to_mpv_log(base::LogLevel level, std::string line) {
  PALOMERINE_LOG(level, kMpvMessageTarget, std::move(line));
}

std::string normalize_log_line(std::string_view line) {
  std::string key;
  key.reserve(line.size());
  bool in_digits = false;
  for (const char c : line) {
    const bool digit = base::is_ascii_digit(c);
    // Only the first digit of a run adds a "#": "error 404 at 12.5" becomes "error # at #.#".
    if (digit && !in_digits) key += '#';
    if (!digit) key += c;
    in_digits = digit;
  }
  return key;
}

MpvLogOutcome forward_mpv_log(LogRepeats& repeats, std::optional<std::string>& failure_cause, std::string_view prefix,
                              std::string_view level, std::string_view text, LogClock::time_point now,
                              const MpvLogWrite& write) {
  // mpv ends each message with a line feed.
  const std::string_view trimmed = base::trim_unicode_space_end(text);
  // Cause and refusal are taken before any early return, so a message that is dropped as noise or
  // over the limit still reports them.
  capture_cause(failure_cause, prefix, level, trimmed);
  MpvLogOutcome outcome;
  outcome.passthrough_refused = prefix == "cplayer" && text.substr(0, kPassthroughRefusal.size()) == kPassthroughRefusal;
  if (trimmed.empty()) return outcome;
  for (std::string_view noise : kNoise) {
    if (contains(trimmed, noise)) return outcome;
  }

  const base::LogLevel line_level = level == "error" || level == "fatal" ? base::LogLevel::Error : base::LogLevel::Warn;
  std::string line = "[" + std::string(prefix) + "] " + std::string(trimmed);
  // The key is made from the full line, so the same text under two prefixes is counted apart.
  std::string key = normalize_log_line(line);

  if (auto found = repeats.records.find(key); found != repeats.records.end()) {
    RepeatRecord& record = found->second;
    // The window runs from the first message and repeats do not extend it, so a steady stream gets
    // a fresh window, and a summary, about once a minute.
    if (now - record.first_seen < kRepeatWindow) {
      // Stops at the maximum, since wrapping to 0 would let lines through again.
      if (record.count < std::numeric_limits<std::uint32_t>::max()) ++record.count;
      if (record.count <= kWrittenRepeats) write(line_level, line);
      // Kept even when the line was not written, so the summary shows the latest numbers.
      record.text = std::move(line);
      return outcome;
    }
    write_summary(record, write);
    // The expired record goes and the message starts a new one below with count 1. Erasing before
    // the size check means a renewed key never pushes out another record.
    repeats.records.erase(found);
  }
  if (repeats.records.size() >= kMaxRepeatRecords) drop_oldest(repeats, write);
  write(line_level, line);
  repeats.records.emplace(std::move(key), RepeatRecord{line_level, std::move(line), now, 1});
  return outcome;
}

void flush_log_repeats(LogRepeats& repeats, const MpvLogWrite& write) {
  // The records are moved out first, so `repeats` is already empty while the summaries are
  // written, in key order.
  std::map<std::string, RepeatRecord, std::less<>> records = std::exchange(repeats.records, {});
  for (const auto& [key, record] : records) write_summary(record, write);
}

}  // namespace palomerine::core::mpv
