// log_files_test.cpp: which entries are log files, keeping the newest seven,
// and opening the day's file when the folder cannot be made.
#include "app/src/logging/log_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/tests/temp_dir.h"

namespace palomerine::app::logging {
namespace {

using testing::TempDir;

std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TEST(ListLogFiles, NameRules) {
  const struct {
    const char* name;
    bool listed;
  } kCases[] = {
      {"palomerine-desktop-2024-05-01.log", true},
      {"palomerine-desktop-notes.log", true},
      {"palomerine-desktop-.log", true},
      {"palomerine-desktop-2024-05-01.log.1", false},
      {"palomerine-desktop-2024-05-01.txt", false},
      {"Palomerine-desktop-2024-05-01.log", false},
      {"other-2024-05-01.log", false},
      {"palomerine-desktop-\xff.log", false},  // not UTF-8
      {"palomerine-desktop-\xc3\xa9.log", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::filesystem::path> entry{std::filesystem::path("/logs") / c.name};
    EXPECT_EQ(list_log_files(entry), c.listed ? entry : std::vector<std::filesystem::path>{});
  }
}

TEST(OpenLogFile, KeepsTheSevenNewestLogFiles) {
  const std::vector<std::string> kOld = {
      "palomerine-desktop-2024-01-01.log", "palomerine-desktop-2024-01-02.log", "palomerine-desktop-2024-01-03.log",
      "palomerine-desktop-2024-01-04.log", "palomerine-desktop-2024-01-05.log", "palomerine-desktop-2024-01-06.log",
      "palomerine-desktop-2024-01-07.log", "palomerine-desktop-2024-01-08.log", "palomerine-desktop-2024-01-09.log",
  };
  const std::string kToday = "palomerine-desktop-2024-02-01.log";
  const std::string kNotes = "palomerine-desktop-notes.log";
  // Never the program's log files, so never deleted.
  const std::vector<std::string> kOthers = {"readme.txt", "palomerine-desktop-2023-01-01.txt",
                                            "palomerine-desktop-2023-\xff.log"};
  const struct {
    const char* name;
    bool with_notes;
    std::size_t old_count;
    std::vector<std::string> kept_old;
  } kCases[] = {
      {"nine earlier files and today's", false, 9, {kOld.begin() + 3, kOld.end()}},
      // "notes" sorts after every dated name, so it always counts among the newest.
      {"a notes file among them", true, 9, {kOld.begin() + 4, kOld.end()}},
      {"fewer than seven", false, 3, {kOld.begin(), kOld.begin() + 3}},
      {"exactly seven with today's", false, 6, {kOld.begin(), kOld.begin() + 6}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    const auto logs = data.path() / "logs";
    std::filesystem::create_directories(logs);
    for (std::size_t i = 0; i < c.old_count; ++i) testing::write_file(logs / kOld[i], "old\n");
    for (const auto& other : kOthers) testing::write_file(logs / other, "keep\n");
    if (c.with_notes) testing::write_file(logs / kNotes, "notes\n");
    testing::write_file(logs / kToday, "earlier today\n");

    base::UniqueFd file = open_log_file(logs, "2024-02-01");
    ASSERT_TRUE(file.valid());
    ASSERT_EQ(::write(file.get(), "appended\n", 9), 9);

    std::set<std::string> expected(c.kept_old.begin(), c.kept_old.end());
    expected.insert(kOthers.begin(), kOthers.end());
    expected.insert(kToday);
    if (c.with_notes) expected.insert(kNotes);
    EXPECT_EQ(names_in(logs), expected);
    EXPECT_EQ(testing::read_file(logs / kToday), "earlier today\nappended\n");
  }
}

TEST(OpenLogFile, CreatesTheFolderWithItsParents) {
  TempDir data;
  const auto logs = data.path() / "a" / "b" / "logs";
  base::UniqueFd file = open_log_file(logs, "2024-02-01");
  ASSERT_TRUE(file.valid());
  EXPECT_TRUE(std::filesystem::is_regular_file(logs / "palomerine-desktop-2024-02-01.log"));
  EXPECT_NE(::fcntl(file.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(file.get(), F_GETFL) & O_APPEND, 0);
}

TEST(OpenLogFile, NoFileWhenTheFolderCannotBeMade) {
  TempDir data;
  // A regular file where a folder should be: even root cannot make a folder under it.
  testing::write_file(data.path() / "plain", "x");
  base::UniqueFd file = open_log_file(data.path() / "plain" / "logs", "2024-02-01");
  EXPECT_FALSE(file.valid());
}

}  // namespace
}  // namespace palomerine::app::logging
