/*
 * Checks how subtitle text sent as base64 becomes a numbered file on disk. A name passes first
 * through the extension check, then the data is decoded, the folder is made, a number is taken
 * from the counter and the file is written under that number. The tests pin that order by reading
 * the counter and the folder after each failure: refusals before the write leave the counter
 * alone, while a failed write spends its number. Apart from the last test, each one passes its own
 * counter, so expected file names don't depend on which tests ran earlier.
 */
#include "core/src/bridge/subtitle_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/src/number_text.h"

namespace palomerine::core::bridge {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
 public:
  // mkdtemp writes the chosen name over the X characters, so it needs the writable buffer of a
  // string. If it fails, path_ stays empty and the destructor removes nothing.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "subtitle-store-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    // With an error code given, remove_all reports a failed removal there instead of throwing out
    // of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that can't be opened also reads as "", so a comparison with "" alone doesn't prove that
// the file exists; the listing checks do.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory iterator promises no order, so the names are sorted to compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SubtitleStore, TakesTheExtensionFromTheNamesLastPart) {
  // Trailing slashes and "." parts are skipped before the last part is taken, so "e.srt/." gives
  // srt, but a final ".." refuses the name. A dot that opens the name starts no extension: ".srt"
  // has none, while "..srt" has the stem "." and the extension srt.
  const struct {
    const char* name;
    const char* extension;  // "" when refused
  } kCases[] = {
      {"Episode 1.SRT", "srt"},
      {"movie.en.vtt", "vtt"},
      {"folder/sub.ass", "ass"},
      {"Show.SsA", "ssa"},
      {"a.sub", "sub"},
      {"b.sup", "sup"},
      {"./c.srt", "srt"},
      {"d.srt/", "srt"},
      {"e.srt/.", "srt"},
      {"..srt", "srt"},
      {"/abs//path/f.vtt", "vtt"},
      {"..", ""},
      {"a/..", ""},
      {".", ""},
      {"./.", ""},
      {"/", ""},
      {"", ""},
      {".srt", ""},
      {"dir/.srt", ""},
      {"subtitle", ""},
      {"subtitle.", ""},
      {"notes.txt", ""},
      {"a.srt.txt", ""},
      {"srt", ""},
      {"a.srt/..", ""},
      {"a.\xc5\xbfrt", ""},  // long s: only ASCII letters are lower-cased
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(subtitle_extension(c.name), c.extension);
  }
}

TEST(SubtitleStore, StoresDecodedBytesUnderCounterNames) {
  TempFolder temp;
  fs::path folder = temp.path() / "mpv" / "subtitles";  // made with its parents
  std::atomic<std::uint32_t> counter{0};

  // "QQ==" holds 010000 010000; its first eight bits are 01000001, the letter A.
  auto first = store_subtitle_file_counted(counter, folder, "Episode 1.SRT", "QQ==");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first.value(), folder / "0.srt");
  EXPECT_EQ(read_all(first.value()), "A");

  // Empty data is accepted and makes an empty file. The "x/" in the name makes no folder: only the
  // extension of the given name reaches the disk.
  auto second = store_subtitle_file_counted(counter, folder, "x/Show.ASS", "");
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second.value(), folder / "1.ass");
  EXPECT_EQ(read_all(second.value()), "");
  EXPECT_EQ(listing(folder), (std::vector<std::string>{"0.srt", "1.ass"}));

  // A new run counts from 0 again and replaces the file of the old run.
  std::atomic<std::uint32_t> next_run{0};
  auto again = store_subtitle_file_counted(next_run, folder, "other.srt", "QUJD");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again.value(), folder / "0.srt");
  EXPECT_EQ(read_all(again.value()), "ABC");
  EXPECT_EQ(listing(folder), (std::vector<std::string>{"0.srt", "1.ass"}));
}

TEST(SubtitleStore, RefusalsBeforeWritingUseNoNumber) {
  TempFolder temp;
  fs::path folder = temp.path() / "subtitles";
  // "QR==" fails because R is 17, or 010001, and its last four bits belong to no byte and must be
  // zero. The 82 in the message is the character code of R, as 10 is that of the line feed.
  const struct {
    const char* name;
    std::string data;
    const char* error;
  } kCases[] = {
      {"notes.txt", "QQ==", "not a subtitle file"},
      {"a/..", "QQ==", "not a subtitle file"},
      {"bad.txt", "not base64 at all", "not a subtitle file"},  // the name is checked first
      {"a.srt", "QQ", "Invalid padding"},
      {"a.srt", "QR==", "Invalid last symbol 82, offset 1."},
      {"a.srt", "QUJD\nQQ==", "Invalid symbol 10, offset 4."},
      {"a.srt", "Q", "Invalid input length: 1"},
  };
  // Starting at 5 tells an untouched counter from one set back to 0.
  std::atomic<std::uint32_t> counter{5};
  for (const auto& c : kCases) {
    // The inner parentheses build a std::string first; two plain character pointers can't be
    // added.
    SCOPED_TRACE(c.name + (" " + c.data));
    auto stored = store_subtitle_file_counted(counter, folder, c.name, c.data);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error(), c.error);
  }
  EXPECT_EQ(counter.load(), 5u);
  EXPECT_FALSE(fs::exists(folder));
}

TEST(SubtitleStore, TakesTenMebibytesAndNotAByteMore) {
  TempFolder temp;
  std::atomic<std::uint32_t> counter{0};
  constexpr std::size_t kLimit = 10'485'760;
  static_assert(kLimit == kSubtitleFileMaxBytes);

  // 3,495,253 groups of "////" (0xff 0xff 0xff) and one of "/w==" (0xff).
  std::string at_limit;
  for (std::size_t i = 0; i < kLimit / 3; ++i) at_limit += "////";
  at_limit += "/w==";
  auto stored = store_subtitle_file_counted(counter, temp.path(), "big.srt", at_limit);
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_EQ(fs::file_size(stored.value()), kLimit);

  // One byte more is still as long as the longest text that can fit.
  std::string one_more = at_limit.substr(0, at_limit.size() - 4) + "//8=";
  // Both texts have 3,495,254 groups of four symbols, so the length can't tell 10,485,760 bytes
  // from 10,485,761. Only the decoded size can refuse this one.
  ASSERT_EQ(one_more.size(), 13'981'016u);
  auto too_big = store_subtitle_file_counted(counter, temp.path(), "big.srt", one_more);
  ASSERT_FALSE(too_big.has_value());
  EXPECT_EQ(too_big.error(), "too big");

  // A longer text is turned away unread: these symbols would be invalid.
  std::string longer(13'981'020, '!');
  // This is one group of four over the longest text allowed. Decoding first would report an
  // invalid symbol instead.
  auto unread = store_subtitle_file_counted(counter, temp.path(), "big.srt", longer);
  ASSERT_FALSE(unread.has_value());
  EXPECT_EQ(unread.error(), "too big");
  EXPECT_EQ(counter.load(), 1u);
}

TEST(SubtitleStore, ReportsTheSystemErrorWhenTheFolderCannotBeMade) {
  TempFolder temp;
  fs::path file = temp.path() / "plain-file";
  // The unnamed stream closes at the end of this statement, so the file is on disk before the
  // store runs.
  std::ofstream(file) << "x";
  std::atomic<std::uint32_t> counter{0};

  // Runs as root in CI, so permissions cannot stop it; a file in the path can.
  auto below_file = store_subtitle_file_counted(counter, file / "subtitles", "a.srt", "QQ==");
  ASSERT_FALSE(below_file.has_value());
  EXPECT_EQ(below_file.error(), "Not a directory (os error 20)");
  // The folder is made before a number is taken, so this failure uses none.
  EXPECT_EQ(counter.load(), 0u);
}

TEST(SubtitleStore, AFailedWriteUsesItsNumberAndLeavesNoTemporaryFile) {
  TempFolder temp;
  fs::create_directory(temp.path() / "0.srt");  // the name is taken by a folder
  std::atomic<std::uint32_t> counter{0};

  auto failed = store_subtitle_file_counted(counter, temp.path(), "a.srt", "QQ==");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Is a directory (os error 21)");
  EXPECT_EQ(listing(temp.path()), (std::vector<std::string>{"0.srt"}));

  // Since the failed write spent number 0, this store gets 1. If the number were given back, every
  // later .srt would run into the same folder again.
  auto next = store_subtitle_file_counted(counter, temp.path(), "a.srt", "QQ==");
  ASSERT_TRUE(next.has_value()) << next.error();
  EXPECT_EQ(next.value(), temp.path() / "1.srt");
}

TEST(SubtitleStore, TheProcessCounterNumbersEachStoredFile) {
  TempFolder temp;
  // The counter belongs to the whole process and other tests may have moved it, so the test
  // compares with its value now and not with 0.
  std::uint32_t before = subtitle_file_counter().load();
  auto stored = store_subtitle_file(temp.path(), "a.vtt", "QQ==");
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_EQ(stored.value().filename(), base::integer_text(before) + ".vtt");
  EXPECT_EQ(subtitle_file_counter().load(), before + 1);
}

}  // namespace
}  // namespace palomerine::core::bridge
