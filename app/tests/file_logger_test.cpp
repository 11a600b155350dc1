// file_logger_test.cpp: filtering, whole lines from many threads, the cut of
// long messages and the bound of the file.
#include "app/src/logging/file_logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <thread>
#include <vector>

#include "app/src/logging/log_lines.h"
#include "app/tests/log_text.h"
#include "app/tests/temp_dir.h"

namespace palomerine::app::logging {
namespace {

using base::LevelFilter;
using base::LogLevel;
using testing::TempDir;

base::UniqueFd open_append(const std::filesystem::path& path) {
  return base::UniqueFd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
}

TEST(LogTargetEnabled, LevelThenTarget) {
  const struct {
    LevelFilter max;
    LogLevel level;
    const char* target;
    bool enabled;
  } kCases[] = {
      {LevelFilter::Info, LogLevel::Info, "web", true},
      {LevelFilter::Info, LogLevel::Info, "mpv", true},
      {LevelFilter::Info, LogLevel::Info, "panic", true},
      {LevelFilter::Info, LogLevel::Info, "palomerine_desktop::shell", true},
      {LevelFilter::Info, LogLevel::Info, "palomerine_desktop_core::player", true},
      {LevelFilter::Info, LogLevel::Info, "palomerine_desktop", true},
      {LevelFilter::Info, LogLevel::Info, "palomerine_deskto", false},  // 17 bytes: not ours
      {LevelFilter::Info, LogLevel::Info, "web::x", false},             // exact names only
      {LevelFilter::Info, LogLevel::Info, "WEB", false},
      {LevelFilter::Info, LogLevel::Info, "hyper::client", false},
      {LevelFilter::Info, LogLevel::Warn, "hyper::client", true},
      {LevelFilter::Info, LogLevel::Error, "hyper::client", true},
      {LevelFilter::Trace, LogLevel::Debug, "hyper::client", false},
      {LevelFilter::Info, LogLevel::Debug, "palomerine_desktop::shell", false},
      {LevelFilter::Debug, LogLevel::Debug, "palomerine_desktop::shell", true},
      {LevelFilter::Debug, LogLevel::Trace, "mpv", false},
      {LevelFilter::Error, LogLevel::Warn, "palomerine_desktop::shell", false},
      {LevelFilter::Off, LogLevel::Error, "panic", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.target) + " at " + std::string(base::log_level_name(c.level)) + " under " +
                 std::to_string(static_cast<int>(c.max)));
    EXPECT_EQ(log_target_enabled(c.max, c.level, c.target), c.enabled);
    EXPECT_EQ(FileLogger(c.max, base::UniqueFd()).enabled(c.level, c.target), c.enabled);
  }
}

TEST(FileLogger, AppendsOneLinePerPassingRecord) {
  TempDir dir;
  const auto path = dir.path() / "day.log";
  testing::write_file(path, "earlier run\n");
  FileLogger logger(LevelFilter::Info, open_append(path));
  logger.log(LogLevel::Info, "palomerine_desktop::shell", "closing");
  logger.log(LogLevel::Info, "hyper::client", "dropped: another library at info");
  logger.log(LogLevel::Debug, "palomerine_desktop::shell", "dropped: below the maximum");
  logger.log(LogLevel::Warn, "hyper::client", "two\nlines");
  logger.flush();
  EXPECT_EQ(testing::mask_stamps(testing::read_file(path)),
            "earlier run\n"
            "<stamp> INFO  app: closing\n"
            "<stamp> WARN  hyper: two\n    lines\n");
}

TEST(FileLogger, WithoutAFileRecordsAreDropped) {
  FileLogger logger(LevelFilter::Trace, base::UniqueFd());
  logger.log(LogLevel::Error, "palomerine_desktop", "nowhere to go");
  logger.flush();
  // A descriptor that cannot be written: the write fails and is not retried forever.
  FileLogger read_only(LevelFilter::Trace, base::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
  read_only.log(LogLevel::Error, "palomerine_desktop", "write fails");
  read_only.flush();
}

// The message part of each line of `text`, after "<stamp> LEVEL target: ".
std::vector<std::string> messages_of(const std::string& text) {
  std::vector<std::string> messages;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const std::size_t colon = line.find(": ");
    messages.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    pos = end + 1;
  }
  return messages;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(FileLogger, CutsLongMessagesAtACharacterAndSaysHowLongTheyWere) {
  constexpr std::size_t kMax = base::kMaxMessageBytes;
  const std::string euro = "\xE2\x82\xAC";  // three bytes: every third cut falls inside one
  const struct {
    const char* name;
    std::string message;
    std::string written;
  } kCases[] = {
      {"ten megabytes", std::string(10'485'760, 'x'), std::string(kMax - 20, 'x') + "\u2026 (10485760 bytes)"},
      {"exactly the bound", std::string(kMax, 'y'), std::string(kMax, 'y')},
      {"one byte over", std::string(kMax + 1, 'y'), std::string(kMax - 17, 'y') + "\u2026 (16385 bytes)"},
      // kMax - 17 = 16367 bytes of room: 5455 whole characters and two bytes of the next.
      {"three-byte characters across the cut", repeat(euro, 6000), repeat(euro, 5455) + "\u2026 (18000 bytes)"},
      {"4000 four-byte characters, as the page's messages may be", repeat("\xF0\x9F\x98\x80", 4000),
       repeat("\xF0\x9F\x98\x80", 4000)},
      {"not UTF-8, short", "name \xff\xfe\xc3 end", "name \xff\xfe\xc3 end"},
  };
  TempDir dir;
  const auto path = dir.path() / "day.log";
  {
    FileLogger logger(LevelFilter::Info, open_append(path));
    for (const auto& c : kCases) logger.log(LogLevel::Info, "mpv", c.message);
  }
  const std::vector<std::string> written = messages_of(testing::read_file(path));
  ASSERT_EQ(written.size(), std::size(kCases));
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_LE(written[i].size(), kMax);
    const std::size_t tail = std::min<std::size_t>(40, written[i].size());
    EXPECT_TRUE(written[i] == kCases[i].written)
        << written[i].size() << " bytes, ending " << written[i].substr(written[i].size() - tail);
  }
}

TEST(FileLogger, ASecretInAnAddressAcrossTheCutStaysHidden) {
  // The cut of this message, its length five digits long, leaves room for
  // kMaxMessageBytes - 17 bytes: up to "pa5" of the password. Redaction sees
  // the whole address before the message is cut.
  const std::string head = " https://user:pa5";
  const std::string message = std::string(base::kMaxMessageBytes - 17 - head.size(), 'x') + head +
                              "5word@example.com/v.mkv " + std::string(100, 'y');
  TempDir dir;
  const auto path = dir.path() / "day.log";
  {
    FileLogger logger(LevelFilter::Info, open_append(path));
    logger.log(LogLevel::Info, "palomerine_desktop_core::player", message);
  }
  const std::string text = testing::read_file(path);
  EXPECT_EQ(text.find("pa5"), std::string::npos);
  EXPECT_EQ(text.find("user"), std::string::npos);
  EXPECT_LE(messages_of(text).at(0).size(), base::kMaxMessageBytes);
}

TEST(FileLogger, StopsTheFileAtItsBoundWithOneLineSayingSo) {
  constexpr std::uint64_t kBound = 2000;
  const std::string earlier = std::string(299, 'e') + "\n";  // an earlier run of the day counts
  TempDir dir;
  const auto path = dir.path() / "day.log";
  testing::write_file(path, earlier);
  {
    FileLogger logger(LevelFilter::Info, open_append(path), kBound);
    for (int i = 0; i < 100; ++i) logger.log(LogLevel::Info, "palomerine_desktop", "line " + std::to_string(i));
    logger.log(LogLevel::Error, "panic", "too late for this file");
  }
  const std::string text = testing::read_file(path);
  const std::string masked = testing::mask_stamps(text);
  const std::string notice = "<stamp> WARN  app: " + log_file_full_notice(kBound) + "\n";
  ASSERT_TRUE(masked.starts_with(earlier));
  ASSERT_TRUE(masked.ends_with(notice)) << masked.substr(masked.size() - 200);
  // "line 0" up to "line N-1", each whole, then the notice alone.
  std::string expected = earlier;
  int lines = 0;
  while (expected.size() < masked.size() - notice.size()) {
    expected += "<stamp> INFO  app: line " + std::to_string(lines++) + "\n";
  }
  EXPECT_EQ(masked, expected + notice);
  // Stamps are 24 bytes: the lines and the notice fill the file up to the
  // bound, and the next line would have left no room for the notice.
  EXPECT_LE(text.size(), kBound);
  const std::size_t next_line = 24 + std::string("INFO  app: line \n").size() + std::to_string(lines).size();
  EXPECT_GT(text.size() + next_line, kBound);

  // Another start the same day finds the file full and leaves it as it is;
  // the next day's file starts empty.
  {
    FileLogger logger(LevelFilter::Info, open_append(path), kBound);
    logger.log(LogLevel::Error, "palomerine_desktop", "still nothing");
  }
  EXPECT_EQ(testing::read_file(path), text);
  const auto next_day = dir.path() / "next.log";
  {
    FileLogger logger(LevelFilter::Info, open_append(next_day), kBound);
    logger.log(LogLevel::Info, "palomerine_desktop", "morning");
  }
  EXPECT_EQ(testing::mask_stamps(testing::read_file(next_day)), "<stamp> INFO  app: morning\n");
}

TEST(FileLogger, AFileStoppedFarBelowItsBoundTakesNothingFromLaterStarts) {
  constexpr std::uint64_t kBound = 2000;
  TempDir dir;
  const auto path = dir.path() / "day.log";
  {
    // The line that does not fit is dropped whole: the file stops far below
    // its bound.
    FileLogger logger(LevelFilter::Info, open_append(path), kBound);
    logger.log(LogLevel::Info, "palomerine_desktop", "first");
    logger.log(LogLevel::Info, "web", std::string(1990, 'x'));
    logger.log(LogLevel::Info, "palomerine_desktop", "dropped too");
  }
  const std::string stopped = testing::read_file(path);
  EXPECT_EQ(testing::mask_stamps(stopped),
            "<stamp> INFO  app: first\n<stamp> WARN  app: " + log_file_full_notice(kBound) + "\n");
  for (int start = 0; start < 2; ++start) {
    FileLogger logger(LevelFilter::Info, open_append(path), kBound);
    logger.log(LogLevel::Info, "palomerine_desktop", "a later start");
    logger.log(LogLevel::Info, "web", std::string(1990, 'x'));
  }
  EXPECT_EQ(testing::read_file(path), stopped);

  // A record that only quotes the notice stops nothing: its line is not the
  // notice's.
  const auto other = dir.path() / "other.log";
  {
    FileLogger logger(LevelFilter::Info, open_append(other), kBound);
    logger.log(LogLevel::Warn, "web", "x WARN  app: " + log_file_full_notice(kBound));
    logger.log(LogLevel::Warn, "web", "\n" + log_file_full_notice(kBound));
  }
  {
    FileLogger logger(LevelFilter::Info, open_append(other), kBound);
    logger.log(LogLevel::Info, "palomerine_desktop", "still written");
  }
  EXPECT_TRUE(testing::read_file(other).ends_with(" INFO  app: still written\n"));
}

// The page, a file's name or a server's answer can put any text in a record,
// line breaks too; none of it may pass for the notice and stop the day's log.
TEST(FileLogger, NoTextARecordCarriesStopsTheFile) {
  constexpr std::uint64_t kBound = 67'108'864;
  const std::string notice = " WARN  app: " + log_file_full_notice(kBound);
  const std::string kForgeries[] = {
      // After the continuation line's four-space indent, 19 characters fill
      // the rest of a stamp's 23 bytes.
      "x\n0123456789012345678" + notice,
      "x\n2026-12-14 23:11:5" + notice,
      "x\n" + format_log_timestamp().date + " " + format_log_timestamp().time + notice,
      "x\r\n0123456789012345678" + notice,
      "\n0123456789012345678" + notice,
      "x\n0123456789012345678" + notice + "\n",
  };
  TempDir dir;
  int file = 0;
  for (const std::string& forged : kForgeries) {
    SCOPED_TRACE(forged);
    for (const char* target : {"web", "palomerine_desktop"}) {
      const auto path = dir.path() / ("day" + std::to_string(file++) + ".log");
      {
        // The last line of a run killed right after it, or closed at the warn level.
        FileLogger logger(LevelFilter::Warn, open_append(path), kBound);
        logger.log(LogLevel::Warn, target, forged);
      }
      {
        FileLogger logger(LevelFilter::Info, open_append(path), kBound);
        logger.log(LogLevel::Info, "palomerine_desktop", "starting");
      }
      EXPECT_TRUE(testing::read_file(path).ends_with(" INFO  app: starting\n")) << testing::read_file(path);
    }
  }
}

TEST(FileLogger, EightThreadsWriteWholeLinesThatNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLines = 10'000;
  TempDir dir;
  const auto path = dir.path() / "day.log";
  FileLogger logger(LevelFilter::Info, open_append(path));
  // Long enough lines that a torn write would show.
  const std::string padding(150, '.');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        logger.log(LogLevel::Info, "palomerine_desktop_core::t", std::to_string(t) + " " + std::to_string(i) + " " + padding);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  // Each line must be "<stamp> INFO  palomerine_desktop_core: T I ....", and
  // each thread's numbers must come in order.
  const std::string text = testing::mask_stamps(testing::read_file(path));
  const std::string head = "<stamp> INFO  palomerine_desktop_core: ";
  std::vector<int> next(kThreads, 0);
  int lines = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    ASSERT_NE(end, std::string::npos) << "unterminated last line";
    const std::string_view line(text.data() + pos, end - pos);
    ASSERT_TRUE(line.starts_with(head) && line.ends_with(" " + padding)) << "line " << lines << ": " << line.substr(0, 200);
    const std::string_view numbers = line.substr(head.size(), line.size() - head.size() - padding.size() - 1);
    int t = -1, i = -1;
    const auto first = std::from_chars(numbers.data(), numbers.data() + numbers.size(), t);
    ASSERT_TRUE(first.ec == std::errc() && *first.ptr == ' ' && t >= 0 && t < kThreads) << line.substr(0, 200);
    const auto second = std::from_chars(first.ptr + 1, numbers.data() + numbers.size(), i);
    ASSERT_TRUE(second.ec == std::errc() && second.ptr == numbers.data() + numbers.size()) << line.substr(0, 200);
    ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
    ++next[t];
    ++lines;
    pos = end + 1;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

}  // namespace
}  // namespace palomerine::app::logging
