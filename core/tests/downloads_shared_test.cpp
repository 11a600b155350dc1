// downloads_shared_test.cpp: which local paths count as finished downloads.
#include "core/src/downloads/downloads_shared.h"

#include <gtest/gtest.h>

namespace palomerine::core::downloads {
namespace {

// Entries "a" and "b" have the same shape and differ in the last flag, so the "b" cases fail on
// that alone. Entry "c" has no video path, and its subtitle must count by itself.
TEST(DownloadsShared, OnlyFilesOfFinishedJobsCountComparedPartByPart) {
  DownloadsShared shared;
  shared.folder = "/d";
  shared.files["a"] = {"/d/Show/e1.mkv", {"/d/Show/e1.en.srt", "/d/Show/e1.de.srt"}, true};
  shared.files["b"] = {"/d/Other/x.mkv", {"/d/Other/x.srt"}, false};
  shared.files["c"] = {std::nullopt, {"/d/Subs only/s.vtt"}, true};

  // Doubled slashes, a trailing slash and an inner "." make no difference, but ".." is not
  // resolved and letter case counts. A folder that holds finished files is not itself one.
  const struct {
    const char* path;
    bool downloaded;
  } kCases[] = {
      {"/d/Show/e1.mkv", true},
      {"/d/Show//e1.mkv", true},
      {"//d/Show/e1.mkv", true},
      {"/d/Show/e1.mkv/", true},
      {"/d/./Show/e1.mkv", true},
      {"/d/Show/e1.de.srt", true},
      {"/d/Subs only/s.vtt", true},
      {"d/Show/e1.mkv", false},  // relative: another file
      {"./d/Show/e1.mkv", false},
      {"/d/Show/../Show/e1.mkv", false},
      {"/d/Show/E1.mkv", false},
      {"/d/Show", false},
      {"/d/Other/x.mkv", false},  // not finished
      {"/d/Other/x.srt", false},
      {"", false},
      {"/", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_downloaded_file(shared, c.path), c.downloaded);
  }
}

// With nothing listed, neither the root nor an empty path may match, whatever an unset folder
// compares equal to.
TEST(DownloadsShared, AnEmptySnapshotKnowsNoFile) {
  const DownloadsShared shared;
  EXPECT_FALSE(is_downloaded_file(shared, "/"));
  EXPECT_FALSE(is_downloaded_file(shared, ""));
}

}  // namespace
}  // namespace palomerine::core::downloads
