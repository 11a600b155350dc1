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
      {"plain text, tab\tand line\nstay", "plain text, tab\tand line\nstay"},
      {std::string_view("\0\x01\x1b[2J\x7f", 7), "\\u{0}\\u{1}\\u{1b}[2J\\u{7f}"},
      {"bell\a back\b cr\r ff\f", "bell\\u{7} back\\u{8} cr\\u{d} ff\\u{c}"},
      // C1 controls in UTF-8 (U+0085 is a line break to some readers); other
      // two-byte letters and a lone C2 at the end stay.
      {"nel\xc2\x85 csi\xc2\x9b \xc2\xa0\xc3\xa9 \xc2", "nel\\u{85} csi\\u{9b} \xc2\xa0\xc3\xa9 \xc2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.message));
    EXPECT_EQ(escape_control_characters(std::string(c.message)), c.escaped);
  }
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
  }
}

TEST(LogTimestamp, NowHasTheLineShape) {
  const LogTimestamp now = format_log_timestamp();
  EXPECT_TRUE(testing::has_shape(now.date, "0000-00-00")) << now.date;
  EXPECT_TRUE(testing::has_shape(now.time, "00:00:00.000")) << now.time;
}

}  // namespace
}  // namespace palomerine::app::logging
