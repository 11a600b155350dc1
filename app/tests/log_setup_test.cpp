// log_setup_test.cpp: PALOMERINE_LOG, and the process-wide set-up with its
// panic hook. A process installs its logger once, so everything that calls
// setup_logging runs in a death-test child; the parent reads the file.
#include "app/src/logging/log_setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/tests/log_text.h"
#include "app/tests/temp_dir.h"

namespace palomerine::app::logging {
namespace {

using base::LevelFilter;
using testing::TempDir;

// `text` is `head`, a column number and `tail`: the column of a source
// location is the compiler's choice.
::testing::AssertionResult with_any_column(const std::string& text, const std::string& head, const std::string& tail) {
  if (text.size() >= head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail)) {
    const std::string column = text.substr(head.size(), text.size() - head.size() - tail.size());
    if (!column.empty() && column.find_first_not_of("0123456789") == std::string::npos) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "text: " << text << "\nhead: " << head << "\ntail: " << tail;
}

TEST(LogFilterFromEnv, LevelNames) {
  const struct {
    const char* value;
    LevelFilter filter;
  } kCases[] = {
      {nullptr, LevelFilter::Info},   {"", LevelFilter::Info},        {"off", LevelFilter::Off},
      {"OFF", LevelFilter::Off},      {"error", LevelFilter::Error},  {"Warn", LevelFilter::Warn},
      {"info", LevelFilter::Info},    {"DEBUG", LevelFilter::Debug},  {"tRaCe", LevelFilter::Trace},
      {"verbose", LevelFilter::Info}, {" warn", LevelFilter::Info},   {"warn ", LevelFilter::Info},
      {"warning", LevelFilter::Info}, {"debug\n", LevelFilter::Info}, {"\xff", LevelFilter::Info},
      {"d\xc3\xa9", LevelFilter::Info},
      // U+212A KELVIN SIGN folds to "k" only under Unicode rules; not a level either way.
      {"\xe2\x84\xaa", LevelFilter::Info},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(log_filter_from_env(c.value), c.filter);
  }
}

// The one file in `data`/logs.
std::string day_log(const std::filesystem::path& data) {
  std::string text;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data / "logs")) {
    text = testing::read_file(entry.path());
    ++files;
  }
  EXPECT_EQ(files, 1);
  return text;
}

TEST(SetupLoggingDeathTest, PanicIsLoggedThenReportedOnStandardError) {
  TempDir data;
  const int line = __LINE__ + 1;
  EXPECT_DEATH(
      {
        unsetenv("PALOMERINE_LOG");
        const auto file = setup_logging(data.path());
        if (!std::filesystem::exists(file)) _exit(3);
        LOG_INFO("palomerine_desktop::shell", "before");
        LOG_DEBUG("palomerine_desktop::shell", "not at info");
        base::panic("it broke\nsecond line");
      },
      "panicked at [^\n]*log_setup_test\\.cpp:" + std::to_string(line) + ":[0-9]+:\nit broke\nsecond line");
  EXPECT_TRUE(with_any_column(testing::mask_stamps(day_log(data.path())),
                              "<stamp> INFO  app: before\n"
                              "<stamp> ERROR panic: panicked at " __FILE__ ":" + std::to_string(line) + ":",
                              ":\n    it broke\n    second line\n"));
}

TEST(SetupLoggingDeathTest, UncaughtExceptionIsLogged) {
  TempDir data;
  EXPECT_DEATH(
      {
        setup_logging(data.path());
        std::thread([] { throw std::runtime_error("lost on a thread"); }).join();
      },
      "uncaught exception: lost on a thread");
  const std::string text = testing::mask_stamps(day_log(data.path()));
  EXPECT_TRUE(text.starts_with("<stamp> ERROR panic: panicked at ")) << text;
  EXPECT_TRUE(text.ends_with(":\n    uncaught exception: lost on a thread\n")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(SetupLoggingDeathTest, OffWritesNothingNotEvenPanics) {
  TempDir data;
  EXPECT_DEATH(
      {
        setenv("PALOMERINE_LOG", "off", 1);
        setup_logging(data.path());
        LOG_ERROR("palomerine_desktop::shell", "dropped");
        base::panic("still reported on standard error");
      },
      "panicked at [^\n]*:\nstill reported on standard error");
  EXPECT_EQ(day_log(data.path()), "");
}

TEST(SetupLoggingDeathTest, LevelFromTheEnvironmentAndOnlyTheFirstLoggerCounts) {
  TempDir first, second;
  EXPECT_EXIT(
      {
        setenv("PALOMERINE_LOG", "DEBUG", 1);
        setup_logging(first.path());
        setenv("PALOMERINE_LOG", "error", 1);
        setup_logging(second.path());  // dropped: a logger is installed already
        LOG_DEBUG("palomerine_desktop_core::player", "debug passes");
        LOG_TRACE("palomerine_desktop_core::player", "trace does not");
        base::flush_log();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(testing::mask_stamps(day_log(first.path())), "<stamp> DEBUG palomerine_desktop_core: debug passes\n");
  EXPECT_EQ(day_log(second.path()), "");
}

TEST(SetupLoggingDeathTest, RunsWithoutAFileWhenTheFolderCannotBeMade) {
  TempDir dir;
  const auto data = dir.path() / "plain";
  testing::write_file(data, "a regular file where the data folder should be");
  EXPECT_EXIT(
      {
        unsetenv("PALOMERINE_LOG");
        const auto file = setup_logging(data);
        if (file.parent_path() != data / "logs") _exit(2);
        if (!file.filename().native().starts_with("palomerine-desktop-")) _exit(3);
        LOG_ERROR("palomerine_desktop::shell", "goes nowhere");
        base::flush_log();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(testing::read_file(data), "a regular file where the data folder should be");
}

}  // namespace
}  // namespace palomerine::app::logging
