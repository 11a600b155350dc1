// whole_file_test.cpp: small files read whole and atomic replacement, in a
// fresh temporary folder.
#include "base/src/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Named pipes, devices and sockets in place of one of our files neither block
// the open nor pass for a file, whatever the open asks for.
TEST(WholeFile, OnlyRegularFilesAreOpened) {
  rig::TempDir folder;
  const fs::path fifo = folder.path() / "window.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path file = folder.path() / "palomerine-desktop-2026-01-01.log";
  const struct {
    const char* name;
    fs::path path;
    int flags;
    int error;  // 0: opened
  } kCases[] = {
      {"fifo, read", fifo, O_RDONLY, EINVAL},
      {"fifo, append", fifo, O_WRONLY | O_APPEND | O_CREAT, ENXIO},  // no reader: the open itself refuses
      {"fifo, lock file", fifo, O_WRONLY | O_CREAT | O_TRUNC, ENXIO},
      {"fifo, both ways", fifo, O_RDWR, EINVAL},
      {"device", "/dev/null", O_WRONLY | O_APPEND, EINVAL},
      {"folder", folder.path(), O_RDONLY, EISDIR},
      {"missing", folder.path() / "missing", O_RDONLY, ENOENT},
      {"created", file, O_WRONLY | O_APPEND | O_CREAT, 0},
      {"existing", file, O_RDONLY, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto opened = open_regular_file(c.path, c.flags, 0600);
    if (c.error == 0) {
      ASSERT_TRUE(opened.has_value()) << opened.error();
      EXPECT_EQ(::fcntl(opened.value().get(), F_GETFL) & O_NONBLOCK, 0);  // blocking, as asked
      EXPECT_NE(::fcntl(opened.value().get(), F_GETFD) & FD_CLOEXEC, 0);
    } else {
      ASSERT_FALSE(opened.has_value());
      EXPECT_EQ(opened.error(), c.error);
    }
  }
}

// The temporary files of a writer that was killed go; those of a live
// writer, and names that only look alike, stay.
TEST(WholeFile, StaleTemporaryFilesAreRemoved) {
  rig::TempDir folder;
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), live = std::to_string(::getpid());
  const std::vector<std::string> stale = {"window.json.tmp-" + dead + "-0", "players.json.tmp-" + dead + "-17",
                                          "downloads.json.tmp-2147483647-3"};
  const std::vector<std::string> kept = {
      "a.tmp-" + live + "-0",       // a save in progress in this process
      "window.json",                // the file itself
      ".tmp-" + dead + "-0",        // no file name before the mark
      "window.json.tmp-" + dead,    // no counter
      "window.json.tmp-x-0",        // not a pid
      "window.json.tmp-" + dead + "-0b",
      "notes.tmp-" + dead + "-1.txt",
  };
  for (const auto& name : stale) std::ofstream(folder.path() / name) << "{";
  for (const auto& name : kept) std::ofstream(folder.path() / name) << "{";
  // Only regular files: a folder or a link of that name is no file we wrote.
  fs::create_directory(folder.path() / ("dir.tmp-" + dead + "-0"));
  fs::create_symlink("window.json", folder.path() / ("link.tmp-" + dead + "-0"));

  remove_stale_temp_files(folder.path());
  std::vector<std::string> expected = kept;
  expected.push_back("dir.tmp-" + dead + "-0");
  expected.push_back("link.tmp-" + dead + "-0");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder.path()), expected);
  remove_stale_temp_files(folder.path() / "missing");  // nothing to do, no failure
}

}  // namespace
}  // namespace palomerine::base
