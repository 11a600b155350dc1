// log_lines_test.cpp: the exact text of a log line and of its timestamp.
#include "app/src/logging/log_lines.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "app/tests/log_text.h"

namespace palomerine::app::logging {
namespace {

using base::LogLevel;

const LogTimestamp kNoon{"2024-05-01", "21:07:03.042"};

TEST(LogLine, ExactText) {
  const struct {
    LogLevel level;
    const char* target;
    std::string_view message;
    const char* line;
  } kCases[] = {
      {LogLevel::Info, "palomerine_desktop::shell::gtk_shell", "closing", "2024-05-01 21:07:03.042 INFO  app: closing\n"},
      {LogLevel::Error, "palomerine_desktop::placement", "e", "2024-05-01 21:07:03.042 ERROR app: e\n"},
      {LogLevel::Warn, "palomerine_desktop_core::player", "w", "2024-05-01 21:07:03.042 WARN  palomerine_desktop_core: w\n"},
      {LogLevel::Debug, "palomerine_desktop", "d", "2024-05-01 21:07:03.042 DEBUG app: d\n"},
      {LogLevel::Trace, "mpv", "t", "2024-05-01 21:07:03.042 TRACE mpv: t\n"},
      {LogLevel::Info, "palomerine_desktop_x::y", "m", "2024-05-01 21:07:03.042 INFO  palomerine_desktop_x: m\n"},
      {LogLevel::Info, "hyper::client::pool", "m", "2024-05-01 21:07:03.042 INFO  hyper: m\n"},
      {LogLevel::Info, "a:b", "single colons stay", "2024-05-01 21:07:03.042 INFO  a:b: single colons stay\n"},
      {LogLevel::Info, "panic", "", "2024-05-01 21:07:03.042 INFO  panic: \n"},
      // Continuation lines are indented; a trailing break gives an indented empty line.
      {LogLevel::Warn, "web", "first\nsecond", "2024-05-01 21:07:03.042 WARN  web: first\n    second\n"},
      {LogLevel::Warn, "web", "a\n\nb\n", "2024-05-01 21:07:03.042 WARN  web: a\n    \n    b\n    \n"},
      // Control characters are escaped; line feeds keep their rule and tabs stay.
      {LogLevel::Warn, "web", "crlf\r\nnext", "2024-05-01 21:07:03.042 WARN  web: crlf\\u{d}\n    next\n"},
      {LogLevel::Warn, "web", std::string_view("nul\0end", 7), "2024-05-01 21:07:03.042 WARN  web: nul\\u{0}end\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.message));
    EXPECT_EQ(format_log_line(c.level, c.target, std::string(c.message), kNoon), c.line);
  }
}

TEST(LogLine, ControlCharactersAreEscaped) {
  const struct {
    std::string_view message;
    const char* escaped;
  } kCases[] = {
      {"plain text, tab\tand line\nstay", "plain text, tab\tand line\n    stay"},
      {std::string_view("\0\x01\x1b[2J\x7f", 7), "\\u{0}\\u{1}\\u{1b}[2J\\u{7f}"},
      {"bell\a back\b cr\r ff\f", "bell\\u{7} back\\u{8} cr\\u{d} ff\\u{c}"},
      // C1 controls in UTF-8 (U+0085 is a line break to some readers); other
      // two-byte letters and a lone C2 at the end stay.
      {"nel\xc2\x85 csi\xc2\x9b \xc2\xa0\xc3\xa9 \xc2", "nel\\u{85} csi\\u{9b} \xc2\xa0\xc3\xa9 \xc2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.message));
    EXPECT_EQ(written_log_message(std::string(c.message), base::kMaxMessageBytes), c.escaped);
  }
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Escapes and indents count towards the bound: what is written stays within
// it, ends after a whole escape, indent or character, and names the length of
// the message as it came.
TEST(LogLine, EscapesAndIndentsStayWithinTheBound) {
  constexpr std::size_t kMax = base::kMaxMessageBytes;
  const struct {
    const char* name;
    std::string message;
    std::string written;
  } kCases[] = {
      // 16384 - 17 = 16367 bytes of room: 2727 escapes of six bytes.
      {"20,000 escape characters", std::string(20'000, '\x1b'), repeat("\\u{1b}", 2727) + "\u2026 (20000 bytes)"},
      // Five bytes each: 3273 of them, then two bytes of room left.
      {"20,000 U+0001", std::string(20'000, '\x01'), repeat("\\u{1}", 3273) + "\u2026 (20000 bytes)"},
      // 16384 - 16 = 16368 bytes of room: 3273 breaks with their indents.
      {"5,000 line breaks", std::string(5'000, '\n'), repeat("\n    ", 3273) + "\u2026 (5000 bytes)"},
      {"C1 controls", repeat("\xc2\x9b", 5'000), repeat("\\u{9b}", 2727) + "\u2026 (10000 bytes)"},
      // Short enough as it came, too long once escaped: the room goes to
      // the escapes, never half of one.
      {"escapes after text", std::string(16'000, 'a') + std::string(100, '\x1b'),
       std::string(16'000, 'a') + repeat("\\u{1b}", 61) + "\u2026 (16100 bytes)"},
      // 16384 - 16 = 16368 bytes of room end inside the emoji at 16366.
      {"a four-byte character across the cut", std::string(2'727, '\x1b') + "aaaa\xF0\x9F\x98\x80" + std::string(20, 'z'),
       repeat("\\u{1b}", 2727) + "aaaa\u2026 (2755 bytes)"},
      {"escapes that just fit", std::string(2'730, '\x1b') + "ab", repeat("\\u{1b}", 2730) + "ab"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string written = written_log_message(c.message, kMax);
    EXPECT_LE(written.size(), kMax);
    EXPECT_TRUE(written == c.written) << written.size() << " bytes, ending "
                                      << written.substr(written.size() - std::min<std::size_t>(40, written.size()));
  }
  // Through the whole line: the record's message part holds the bound too.
  const std::string line = format_log_line(LogLevel::Info, "palomerine_desktop::shell", std::string(20'000, '\x1b'), kNoon);
  EXPECT_EQ(line.size(), std::string("2024-05-01 21:07:03.042 INFO  app: \n").size() + 2727 * 6 + 17);
}

TEST(LogLine, AddressesAreRedactedBeforeIndenting) {
  const std::string line = format_log_line(
      LogLevel::Info, "palomerine_desktop::player", "load\nhttp://user:secret@example.com/video.mkv", kNoon);
  EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  EXPECT_NE(line.find("***"), std::string::npos) << line;
  EXPECT_TRUE(line.starts_with("2024-05-01 21:07:03.042 INFO  app: load\n    http://")) << line;
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(LogTimestamp, LocalDateAndTimeWithMillisecondsRoundedDown) {
  const struct {
    const char* tz;
    timespec now;
    const char* date;
    const char* time;
  } kCases[] = {
      {"UTC", {0, 0}, "1970-01-01", "00:00:00.000"},
      {"UTC", {0, 999'999'999}, "1970-01-01", "00:00:00.999"},
      {"UTC", {1714597623, 42'999'999}, "2024-05-01", "21:07:03.042"},
      {"UTC", {-30610224001, 1'000'000}, "0999-12-31", "23:59:59.001"},  // year padded to 4 digits
      {"UTC-2", {0, 0}, "1970-01-01", "02:00:00.000"},                   // local time, two hours east
      {"UTC+1", {0, 5'000'000}, "1969-12-31", "23:00:00.005"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tz + std::string(" ") + std::to_string(c.now.tv_sec));
    ScopedTimeZone zone(c.tz);
    const LogTimestamp stamp = format_log_timestamp_at(c.now);
    EXPECT_EQ(stamp.date, c.date);
    EXPECT_EQ(stamp.time, c.time);
    EXPECT_TRUE(is_log_timestamp(stamp.date + " " + stamp.time));
  }
}

TEST(LogTimestamp, OnlyAStampHasTheStampsShape) {
  const struct {
    const char* text;
    bool stamp;
  } kCases[] = {
      {"2026-12-14 23:11:51.042", true},
      {"12026-12-14 23:11:51.042", true},  // the year may grow
      {"0000-00-00 00:00:00.000", true},   // the shape, not the calendar
      {"    0123456789012345678", false},   // a continuation line's indent and page text
      {"0123456789012345678901 ", false},
      {"026-12-14 23:11:51.042", false},
      {"2026-12-14T23:11:51.042", false},
      {"2026-12-14 23:11:51.04 ", false},
      {"2026-12-14 23:11:51,042", false},
      {"2026-12-1x 23:11:51.042", false},
      {"-026-12-14 23:11:51.042", false},
      {"2026-12-14 23:11:51.042 ", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_log_timestamp(c.text), c.stamp);
  }
}

TEST(LogTimestamp, NowHasTheLineShape) {
  const LogTimestamp now = format_log_timestamp();
  EXPECT_TRUE(testing::has_shape(now.date, "0000-00-00")) << now.date;
  EXPECT_TRUE(testing::has_shape(now.time, "00:00:00.000")) << now.time;
}

}  // namespace
}  // namespace palomerine::app::logging
