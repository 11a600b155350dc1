// file_logger_test.cpp: filtering, whole lines from many threads, and big and
// non-UTF-8 messages.
#include "app/src/logging/file_logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/log_text.h"
#include "app/tests/temp_dir.h"

namespace palomerine::app::logging {
namespace {

using base::LevelFilter;
using base::LogLevel;
using testing::TempDir;

base::UniqueFd open_append(const std::filesystem::path& path) {
  return base::UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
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

TEST(FileLogger, BigAndInvalidUtf8MessagesAreWrittenWhole) {
  TempDir dir;
  const auto path = dir.path() / "day.log";
  std::string big(1'000'000, 'x');
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  const std::string invalid = "name \xff\xfe\xc3 end";
  {
    FileLogger logger(LevelFilter::Info, open_append(path));
    logger.log(LogLevel::Info, "mpv", big);
    logger.log(LogLevel::Info, "mpv", invalid);
  }
  const std::string text = testing::read_file(path);
  const std::size_t first_end = text.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  const std::string first = text.substr(0, first_end);
  const std::string second = text.substr(first_end + 1);
  EXPECT_EQ(first.substr(24), "INFO  mpv: " + big);
  EXPECT_EQ(second.substr(24), "INFO  mpv: " + invalid + "\n");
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
