// Tests of players.json: the exact bytes written, and which files read as a
// map and which as none.
#include "core/src/external/players_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/rig/fixtures.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::external {
namespace {

TEST(PlayersFile, WritesTheIndentedFormThroughATemporaryFile) {
  rig::TempDir folder;
  const auto file = folder.path() / "players.json";
  // write_players_file returns an error text, so an empty result means success. The file has no
  // line break at its end, as the exact comparison below shows.
  ASSERT_FALSE(write_players_file(file, {{"mpv", "/usr/bin/mpv"}}).has_value());
  EXPECT_EQ(rig::read_file(file.string()), "{\n  \"mpv\": \"/usr/bin/mpv\"\n}");
  // Other players are kept; quotes, backslashes and control characters are
  // escaped, other characters written as they are.
  ASSERT_FALSE(write_players_file(file, {{"mpv", "/opt/a \"b\"\\c\té/mpv"}, {"vlc", "/usr/bin/vlc"}}).has_value());
  EXPECT_EQ(rig::read_file(file.string()),
            "{\n  \"mpv\": \"/opt/a \\\"b\\\"\\\\c\\té/mpv\",\n  \"vlc\": \"/usr/bin/vlc\"\n}");
  // Reading back what was written shows that the escapes are undone and that the é survives both
  // ways.
  EXPECT_EQ(read_players_file(file), (PlayersMap{{"mpv", "/opt/a \"b\"\\c\té/mpv"}, {"vlc", "/usr/bin/vlc"}}));
  EXPECT_EQ(players_file_text({}).value(), "{}");
  // Nobody else may change which program we run, whatever the umask.
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // 022 is the write permission of the group and of others. Both bits must be clear.
  EXPECT_EQ(info.st_mode & 022, 0u);
  // One entry in the folder means that the temporary file was renamed over players.json and not
  // left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(PlayersFile, APathThatIsNotUtf8CannotBeSaved) {
  rig::TempDir folder;
  const auto file = folder.write("players.json", "{\"mpv\":\"/old\"}");
  // JSON text has to be UTF-8, and the byte 0xff cannot occur in it. The path is refused before
  // the old file is touched, so its content is unchanged below.
  EXPECT_EQ(write_players_file(file, {{"mpv", "/opt/\xff/mpv"}}), "path contains invalid UTF-8 characters");
  EXPECT_EQ(rig::read_file(file.string()), "{\"mpv\":\"/old\"}");
}

TEST(PlayersFile, OnlyAStrictObjectOfTextsReads) {
  // Reading is all or nothing: one value that is not a text, as in "vlc":3, empties the map even
  // though the mpv entry is valid. White space around the object is accepted, but a byte-order
  // mark or any other text is not.
  const struct {
    const char* name;
    std::string text;
    PlayersMap map;
  } kCases[] = {
      {"the written form", "{\n  \"mpv\": \"/usr/bin/mpv\"\n}", {{"mpv", "/usr/bin/mpv"}}},
      {"white space around", " \r\n\t{\"mpv\":\"/m\"}\n ", {{"mpv", "/m"}}},
      {"a repeated key keeps the last", R"({"mpv":"/a","mpv":"/b"})", {{"mpv", "/b"}}},
      {"other players kept", R"({"vlc":"/v","mpv":"/m"})", {{"mpv", "/m"}, {"vlc", "/v"}}},
      {"empty object", "{}", {}},
      {"mpv null", R"({"mpv":null})", {}},
      {"a number anywhere", R"({"mpv":"/m","vlc":3})", {}},
      {"trailing text", R"({"mpv":"/m"} x)", {}},
      {"two objects", R"({"mpv":"/m"}{})", {}},
      {"byte-order mark", "\xef\xbb\xbf{\"mpv\":\"/m\"}", {}},
      {"an array", R"(["/m"])", {}},
      {"cut short", R"({"mpv":"/m")", {}},
      {"empty file", "", {}},
      {"not UTF-8", "{\"mpv\":\"/\xff\"}", {}},
  };
  rig::TempDir folder;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case writes the same file again, so a row does not depend on the one before it.
    EXPECT_EQ(read_players_file(folder.write("players.json", c.text)), c.map);
  }
}

TEST(PlayersFile, WhatIsNoSmallFileReadsAsNone) {
  rig::TempDir folder;
  EXPECT_TRUE(read_players_file(folder.path() / "missing.json").empty());
  EXPECT_TRUE(read_players_file(folder.path()).empty());  // a folder
  // Opening a FIFO for reading normally waits until a writer appears. There is none here, so a
  // plain open would hang the test instead of failing it.
  const auto fifo = folder.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(read_players_file(fifo).empty());  // and does not block
  // The text is valid JSON with a path of 1 << 20 = 1048576 letters and a slash, so it is the size
  // alone that makes it read as empty.
  const std::string huge = "{\"mpv\":\"/" + std::string(1 << 20, 'a') + "\"}";
  EXPECT_TRUE(read_players_file(folder.write("huge.json", huge)).empty());
}

}  // namespace
}  // namespace palomerine::core::external
