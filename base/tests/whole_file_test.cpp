// whole_file_test.cpp: small files read whole and atomic replacement, in a
// fresh temporary folder.
#include "base/src/whole_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/rig/temp_dir.h"

namespace palomerine::base {
namespace {

namespace fs = std::filesystem;

// The names in `folder`, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

mode_t file_mode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(WholeFile, ReplacesTheFileWithTheCallersRightsAndLeavesNothingElse) {
  rig::TempDir folder;
  const fs::path file = folder.path() / "window.json";
  const mode_t umask_now = ::umask(022);
  EXPECT_EQ(write_file_atomically(file, "{\"width\":1}", kSharedFileMode), std::nullopt);
  EXPECT_EQ(read_small_file(file, 100), "{\"width\":1}");
  EXPECT_EQ(file_mode(file), 0644u);

  EXPECT_EQ(write_file_atomically(file, "", kPrivateFileMode), std::nullopt);
  EXPECT_EQ(read_small_file(file, 100), "");
  EXPECT_EQ(file_mode(file), 0600u);  // the new file's own rights, not the old one's
  ::umask(umask_now);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"window.json"});
}

TEST(WholeFile, AFailedWriteKeepsTheOldFileAndRemovesItsTemporaryFile) {
  rig::TempDir folder;
  EXPECT_EQ(write_file_atomically(folder.path() / "missing" / "a.json", "x", kSharedFileMode),
            "No such file or directory (os error 2)");

  // A folder in the way: the rename fails after the bytes were written.
  fs::create_directory(folder.path() / "taken");
  std::ofstream(folder.path() / "taken" / "inside") << "old";
  EXPECT_EQ(write_file_atomically(folder.path() / "taken", "new", kSharedFileMode),
            "Is a directory (os error 21)");
  EXPECT_EQ(read_small_file(folder.path() / "taken" / "inside", 100), "old");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"taken"});
}

TEST(WholeFile, OnlySmallRegularFilesAreRead) {
  rig::TempDir folder;
  const fs::path file = folder.path() / "hostname";
  std::ofstream(file) << "palomerine\n";
  EXPECT_EQ(read_small_file(file, 11), "palomerine\n");  // exactly the limit
  EXPECT_EQ(read_small_file(file, 10), std::nullopt);
  EXPECT_EQ(read_small_file(folder.path() / "missing", 100), std::nullopt);
  EXPECT_EQ(read_small_file(folder.path(), 100), std::nullopt);
  // A named pipe with no writer would block a plain open forever.
  ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_small_file(folder.path() / "fifo", 100), std::nullopt);
}

}  // namespace
}  // namespace palomerine::base
