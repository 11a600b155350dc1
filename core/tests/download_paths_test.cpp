// download_paths_test.cpp: the path rule of download jobs and part files.
#include "core/src/downloads/download_paths.h"

#include <gtest/gtest.h>

#include "base/src/ascii_case.h"

namespace palomerine::core::downloads {
namespace {

// Checks how a job's relative path is joined to a base folder, and where the part file of a target
// lies. Only the text of paths is judged, so neither /d nor anything below it has to exist. The
// helper turns both outcomes of a join into one string, a path or "error: " and its reason, which
// lets one table hold accepted and refused paths side by side. The later tests call the join
// directly, to vary the extension and the base.
std::string joined(std::string_view relative) {
  auto result = join_download_path("/d", relative);
  return result.has_value() ? result.value().string() : "error: " + result.error();
}

TEST(DownloadPaths, JoinsSafeRelativePathsAndRefusesTheRest) {
  // The limit is 200 bytes for one name: 196 letters and ".mkv" just fit. The other name has 69
  // characters but 198 + 3 = 201 bytes, so a check that counted characters would let it pass.
  const std::string name200 = std::string(196, 'a') + ".mkv";
  std::string name201;
  for (int i = 0; i < 66; ++i) name201 += "\xe3\x81\x82";  // 198 bytes of three-byte characters
  name201 += ".ts";                                          // 201 bytes
  // Parts are tested from left to right and the extension comes last, so the first problem met
  // decides the error. Errors about a bad name quote that part alone, as "b." for a/b./e1.mkv,
  // while the other two quote the whole path. Empty parts and a "." further in are dropped, but a
  // leading "." is refused. Device names count in any case and up to the first dot: com1.tar.json
  // is refused, console.mkv is not.
  const struct {
    std::string relative;
    std::string result;
  } kCases[] = {
      {"Show/Season 1/e1.mkv", "/d/Show/Season 1/e1.mkv"},
      {"Show//e1.MKV", "/d/Show/e1.MKV"},
      {"Show/./e1.srt", "/d/Show/e1.srt"},
      {"Show/e1.srt/", "/d/Show/e1.srt"},
      {"Season 1.5/e1.mkv", "/d/Season 1.5/e1.mkv"},
      {".e1.mkv", "/d/.e1.mkv"},
      {"null.json", "/d/null.json"},
      {"COM0.mkv", "/d/COM0.mkv"},
      {"COM10.mkv", "/d/COM10.mkv"},
      {"console.mkv", "/d/console.mkv"},
      {"Film (2020) [1080p] \xc3\xa9t\xc3\xa9.mkv", "/d/Film (2020) [1080p] \xc3\xa9t\xc3\xa9.mkv"},
      {name200, "/d/" + name200},
      {"./e1.srt", "error: ./e1.srt is not a relative path"},
      {"/e1.srt", "error: /e1.srt is not a relative path"},
      {"../e1.srt", "error: ../e1.srt is not a relative path"},
      {"a/../e1.srt", "error: a/../e1.srt is not a relative path"},
      {"a/b/..", "error: a/b/.. is not a relative path"},
      {".", "error: . is not a relative path"},
      {"x\x01/../y.mkv", "error: x\x01 is not a usable name"},  // names are tested as they are reached
      {"a\\b.mkv", "error: a\\b.mkv is not a usable name"},
      {"..\\x.mkv", "error: ..\\x.mkv is not a usable name"},
      {name201, "error: " + name201 + " is not a usable name"},
      {"e1.mkv ", "error: e1.mkv  is not a usable name"},
      {"e1.", "error: e1. is not a usable name"},
      {"a/b./e1.mkv", "error: b. is not a usable name"},
      {"e\t1.mkv", "error: e\t1.mkv is not a usable name"},
      {"e\x7f" "1.mkv", "error: e\x7f" "1.mkv is not a usable name"},
      {"e\xc2\x85" "1.mkv", "error: e\xc2\x85" "1.mkv is not a usable name"},  // U+0085, a C1 control
      {"e\xc2\xa0" "1.mkv", "/d/e\xc2\xa0" "1.mkv"},                           // U+00A0 is printable
      {"a:b.mkv", "error: a:b.mkv is not a usable name"},
      {"a?.mkv", "error: a?.mkv is not a usable name"},
      {"a*.mkv", "error: a*.mkv is not a usable name"},
      {"a|b.mkv", "error: a|b.mkv is not a usable name"},
      {"<a>.mkv", "error: <a>.mkv is not a usable name"},
      {"a\"b.mkv", "error: a\"b.mkv is not a usable name"},
      {"nul.json", "error: nul.json is not a usable name"},
      {"con.mkv", "error: con.mkv is not a usable name"},
      {"Aux.srt", "error: Aux.srt is not a usable name"},
      {"com1.tar.json", "error: com1.tar.json is not a usable name"},
      {"LPT9", "error: LPT9 is not a usable name"},
      {"x/CON/e1.mkv", "error: CON is not a usable name"},
      {"e1", "error: e1 is not a media file"},
      {"e1.txt", "error: e1.txt is not a media file"},
      {".mkv", "error: .mkv is not a media file"},
      {"e1.mkv.exe", "error: e1.mkv.exe is not a media file"},
      {"e1.sh", "error: e1.sh is not a media file"},
      {"", "error:  is not a media file"},
      {"//", "error: // is not a relative path"},
      {"a//", "error: a// is not a media file"},
  };
  for (const auto& c : kCases) {
    // Names the input in a failure, since an error about one part would not tell which row it came
    // from.
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(joined(c.relative), c.result);
  }
}

TEST(DownloadPaths, EveryListedExtensionPassesInAnyCase) {
  // A list of its own, so an extension dropped from the rule fails here. One added to the rule
  // goes unnoticed until it is added here too.
  for (std::string_view extension : {"mkv", "mp4", "m4v", "avi", "mov", "webm", "ts", "m2ts", "wmv", "flv", "mpg",
                                     "mpeg", "ogv", "3gp", "srt", "vtt", "ass", "ssa", "sub", "sup", "idx", "ttml",
                                     "jpg", "jpeg", "png", "webp", "avif", "json"}) {
    const std::string upper = base::ascii_uppercase(extension);
    EXPECT_TRUE(join_download_path("/d", "x." + std::string(extension)).has_value()) << extension;
    EXPECT_TRUE(join_download_path("/d", "x." + upper).has_value()) << upper;
  }
}

TEST(DownloadPaths, TheVerdictDoesNotDependOnTheBase) {
  // An empty base, a relative one and the root are all tried, because the path must be judged by
  // itself before the base plays a part; the error text does not mention the base either.
  for (std::string_view base : {"/d", ".", "", "relative/base", "/"}) {
    EXPECT_TRUE(join_download_path(base, "a/b.mkv").has_value()) << base;
    EXPECT_EQ(join_download_path(base, "../b.mkv").error(), "../b.mkv is not a relative path") << base;
  }
  // The base is kept as it was given: the leading "." is not tidied away.
  EXPECT_EQ(join_download_path(".", "Show/e1.mkv").value(), "./Show/e1.mkv");
}

TEST(DownloadPaths, PartFileSitsBesideItsTarget) {
  // The suffix is added to the full name and does not replace the extension. Otherwise e1.mkv and
  // e1.srt, which one job may fetch into the same folder, would share the part file e1.part.
  EXPECT_EQ(part_path("/d/Show/e1.mkv"), "/d/Show/e1.mkv.part");
  EXPECT_EQ(part_path("/d/e1"), "/d/e1.part");
  EXPECT_EQ(part_path("e1.mkv"), "e1.mkv.part");
}

}  // namespace
}  // namespace palomerine::core::downloads
