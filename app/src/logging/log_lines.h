// log_lines.h: the text of one log line. Pure functions of their arguments
// (apart from format_log_timestamp, which reads the clock); any thread.
//
// A line reads, for example:
//   2024-05-01 21:07:03.042 INFO  app: closing
// date, time with milliseconds, the level padded to 5, the short target, ": ",
// the redacted message with control characters escaped and continuation lines
// indented by four spaces, within base::kMaxMessageBytes, "\n".
#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/src/log.h"

namespace palomerine::app::logging {

struct LogTimestamp {
  std::string date;  // local "YYYY-MM-DD", the year at least 4 digits
  std::string time;  // local "HH:MM:SS.mmm"
};

// Date and time of one reading of the real-time clock.
LogTimestamp format_log_timestamp();
// The same for a given clock reading; milliseconds are rounded down.
LogTimestamp format_log_timestamp_at(const timespec& now);
// Whether `text` has the shape of a line's stamp, date and time with one space
// between: "YYYY-MM-DD HH:MM:SS.mmm", the year of 4 or more digits.
bool is_log_timestamp(std::string_view text);

// The message as the file takes it. Control characters other than line feed
// and tab are written as "\u{hex}" (NUL as "\u{0}", escape as "\u{1b}"), C1
// controls (U+0080 to U+009F) too: the page and libraries log any text they
// have, and raw control bytes break the tools that read the file. Every line
// feed is followed by four spaces, so continuation lines stand out. When what
// that gives is longer than `max_bytes`, it is cut after a whole character or
// escape and ends with base::cut_note of the message's own length, all within
// `max_bytes`: the bound holds for what is written, however many escapes and
// indents a message makes. A message that is the start of a longer one of
// `head_of` bytes is cut all the same, and its note names that length.
std::string written_log_message(std::string message, std::size_t max_bytes,
                                std::optional<std::size_t> head_of = std::nullopt);

// The whole line, ending in "\n"; the message is redacted here as far as
// the bound keeps it (core/src/logs/log_redaction.h), then written as
// written_log_message gives it.
std::string format_log_line(base::LogLevel level, std::string_view target, std::string message,
                            const LogTimestamp& timestamp);

}  // namespace palomerine::app::logging
