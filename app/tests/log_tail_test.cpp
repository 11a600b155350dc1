// log_tail_test.cpp: the last lines of the log file for the diagnostics request.
#include "app/src/logging/log_tail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/tests/temp_dir.h"

namespace palomerine::app::logging {
namespace {

using testing::TempDir;

std::string numbered_lines(int first, int last, const std::string& tail = "") {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + tail + "\n";
  return text;
}

TEST(ReadLogTail, SmallFiles) {
  const std::string last300 = numbered_lines(701, 1000);
  const struct {
    const char* name;
    std::string file;
    std::string tail;
  } kCases[] = {
      {"empty", "", ""},
      {"one line, no break", "only", "only"},
      {"final break starts no line", "a\nb\n", "a\nb"},
      {"empty last line kept", "a\n\n", "a\n"},
      {"CRLF", "a\r\nb\r\n", "a\nb"},
      {"inner CR stays", "a\rb\n\r\n", "a\rb\n"},
      {"1000 lines", numbered_lines(1, 1000), last300.substr(0, last300.size() - 1)},
      {"300 lines", numbered_lines(1, 300), numbered_lines(1, 300).substr(0, numbered_lines(1, 300).size() - 1)},
      // One bad byte must not cost the whole text.
      {"invalid UTF-8", "ok\n\xff bad \xe2\x82\n", "ok\n\xef\xbf\xbd bad \xef\xbf\xbd"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir.path() / "day.log", c.file);
    EXPECT_EQ(read_log_tail(dir.path() / "day.log"), c.tail);
  }
}

TEST(ReadLogTail, UnreadableGivesTheEmptyText) {
  TempDir dir;
  EXPECT_EQ(read_log_tail(dir.path() / "missing.log"), "");
  EXPECT_EQ(read_log_tail(dir.path()), "");  // a folder
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_log_tail(dir.path() / "fifo"), "");  // returns at once, no writer needed
}

TEST(ReadLogTail, LargeFilesAreReadFromTheEndOnly) {
  const std::string pad(90, '.');
  const std::string window_line(kLogTailBytes - 1, 'B');
  const std::string huge_line(3 * kLogTailBytes, 'C');
  const std::string last300 = numbered_lines(49'701, 50'000, pad);
  const struct {
    const char* name;
    std::string file;
    std::string tail;
  } kCases[] = {
      {"many lines", numbered_lines(1, 50'000, pad), last300.substr(0, last300.size() - 1)},
      // The byte before the last MiB is a break, so the window's first line is whole.
      {"window starts a line", std::string(5000, 'A') + "\n" + window_line + "\n", window_line},
      // The window begins inside a line: that part line is left out.
      {"window starts mid-line", std::string(5000, 'A') + "\n" + window_line + "x\nlast\n", "last"},
      // No break at all in the window: the end of the one long line.
      {"one line longer than the window", huge_line, huge_line.substr(0, kLogTailBytes)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir.path() / "day.log", c.file);
    const std::string tail = read_log_tail(dir.path() / "day.log");
    EXPECT_EQ(tail.size(), c.tail.size());
    EXPECT_TRUE(tail == c.tail) << tail.substr(0, 80);
  }
}

}  // namespace
}  // namespace palomerine::app::logging
