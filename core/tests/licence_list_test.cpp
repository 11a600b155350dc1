// Tests of the licence list on temporary folder trees: which folders are
// read, in which order, how entries merge, and what a bad file does.
#include "core/src/licenses/licence_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/src/bridge/outbound_json.h"
#include "core/src/licenses/licence_files.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::licenses {
namespace {

namespace fs = std::filesystem;

// Builds folder trees in temporary directories, collects the licences from a list of folders and
// compares the whole JSON answer as one string, so the order of texts and libraries is checked
// along with their content. The folder list has its own test on plain paths, and the two file
// parsers are also called directly to see which inputs they reject. The registry address passed
// here shows up in the url of a package that names no repository.
std::string answer(const std::vector<fs::path>& folders) {
  return bridge::outbound_to_json(bridge::Outbound{collect_licences(folders, "https://registry.test")});
}

// Each folder gives two entries, the Resources folder beside it and then itself, and the
// executable's folder comes before the candidates. A candidate stands for the folder that holds
// it: "libmpv.so.2" has no folder part and gives "../Resources" and the empty path, while "" and
// "/" give nothing.
TEST(LicenceList, FoldersFollowTheExecutableAndTheLibmpvCandidates) {
  const std::vector<fs::path> folders =
      licence_folders(fs::path("/opt/app"), {"/custom/libmpv.so", "libmpv.so.2", "", "/", "/usr/lib/libmpv.so.2"});
  const std::vector<fs::path> expected = {"/opt/app/../Resources", "/opt/app", "/custom/../Resources", "/custom",
                                          "../Resources", "", "/usr/lib/../Resources", "/usr/lib"};
  EXPECT_EQ(folders, expected);
  EXPECT_EQ(licence_folders(std::nullopt, {}), std::vector<fs::path>{});
}

TEST(LicenceList, NothingAnywhereIsAnEmptyAnswer) {
  rig::TempDir folder;
  EXPECT_EQ(answer({}), "{\"type\":\"licenses\",\"texts\":[],\"libraries\":[]}");
  // An empty folder and a missing one count the same, and the answer keeps both of its arrays.
  EXPECT_EQ(answer({folder.path(), folder.path() / "missing"}), "{\"type\":\"licenses\",\"texts\":[],\"libraries\":[]}");
}

// The index and the package list are looked for separately, each in folder order up to its first
// usable file, so they may come from different folders. Text numbers run on from one to the other:
// the index texts take 0 to 2, the package texts 3 to 5.
TEST(LicenceList, TheFirstUsableFileOfEachKindIsMerged) {
  rig::TempDir a, b, c;
  // a: a broken index and no package list; b: a good index; c: another index
  // (never read) and the package list.
  a.write("licenses/index.json", "{\"libraries\":[{\"name\":\"x\"}]}");  // no "files"
  // The version comes from the pins. For foo-bar the pin v_foo_bar wins over "a"; "two" has no pin
  // of its own name and takes "1" from key "a", which sorts first though it is written second;
  // "bare" has no pins and so no version.
  b.write("licenses/index.json",
          R"({"libraries":[
               {"name":"foo-bar","pins":{"a":"9","v_foo_bar":"1.2"},"files":["COPYING","gone","COPYING"],"extra":[1]},
               {"name":"two","pins":{"b":"2","a":"1"},"files":[]},
               {"name":"bare","files":["blank"]},
               {"name":"..","files":["x"]},
               {"name":"up","files":["../../secret"]}]})");
  // White space at both ends is trimmed, the wide space U+3000 included, while the indent and the
  // double space of the second line stay. COPYING is listed twice and gives texts 0 and 1; the
  // missing "gone" gives none.
  b.write("licenses/foo-bar/COPYING", "\n\n  MIT licence\n  inner  space \u3000\n\n");
  // A file of white space alone still counts as a text: it becomes the empty text number 2.
  b.write("licenses/bare/blank", " \t\n");
  b.write("secret", "not a licence");
  c.write("licenses/index.json", R"({"libraries":[{"name":"other","files":[]}]})");
  c.write("third-party-licenses.json", R"({"licenses":[
      {"text":" Apache ","used_by":[{"crate":{"name":"x","version":"1.0","license":"Apache-2.0"}},
                                    {"crate":{"name":"x","version":"2.0","license":null,"repository":""}}]},
      {"text":"MIT","used_by":[{"crate":["x","1.0","ignored","https://ignored"]},
                               {"crate":{"name":"y","version":"0.1","repository":"https://y.test"}},
                               {"crate":{"name":"y","version":"0.1"}}]},
      {"text":"unused","used_by":[]}]})");
  EXPECT_EQ(answer({a.path(), b.path(), c.path()}),
            "{\"type\":\"licenses\",\"texts\":[\"MIT licence\\n  inner  space\",\"MIT licence\\n  inner  space\",\"\","
            "\"Apache\",\"MIT\",\"unused\"],\"libraries\":["
            "{\"name\":\"foo-bar\",\"version\":\"1.2\",\"texts\":[0,1]},"
            "{\"name\":\"two\",\"version\":\"1\",\"texts\":[]},"
            "{\"name\":\"bare\",\"texts\":[2]},"
            "{\"name\":\"..\",\"texts\":[]},"
            "{\"name\":\"up\",\"texts\":[]},"
            "{\"name\":\"x\",\"version\":\"1.0\",\"licence\":\"Apache-2.0\",\"url\":\"https://registry.test/crates/x\","
            "\"texts\":[3,4]},"
            "{\"name\":\"x\",\"version\":\"2.0\",\"url\":\"\",\"texts\":[3]},"
            "{\"name\":\"y\",\"version\":\"0.1\",\"url\":\"https://y.test\",\"texts\":[4,4]}]}");
  // An index with no libraries still ends the index pass.
  rig::TempDir empty;
  empty.write("licenses/index.json", "{\"libraries\":[]}");
  EXPECT_EQ(answer({empty.path(), b.path()}), "{\"type\":\"licenses\",\"texts\":[],\"libraries\":[]}");
}

// Objects may also be written as arrays with their fields in a fixed order, and then the length
// must be exact: a library takes three fields, so two or four fail. In object form "pins" may be
// missing but "files" may not. Unknown keys are ignored, while a repeated known key rejects the
// file.
TEST(LicenceList, FilesThatBreakARuleAreRejectedWhole) {
  const struct {
    const char* name;
    std::string text;
    bool index;  // else the package list
    bool accepted;
  } kCases[] = {
      {"empty libraries", R"({"libraries":[]})", true, true},
      {"array forms", R"([[["n",{},[]],["m",{},["f"]]]])", true, true},
      {"array entry short", R"([[["n",{}]]])", true, false},
      {"array entry long", R"([[["n",{},[],1]]])", true, false},
      {"no pins", R"({"libraries":[{"name":"n","files":[]}]})", true, true},
      {"pin not a text", R"({"libraries":[{"name":"n","pins":{"a":1},"files":[]}]})", true, false},
      {"no files", R"({"libraries":[{"name":"n"}]})", true, false},
      {"repeated key", R"({"libraries":[],"libraries":[]})", true, false},
      {"byte-order mark", "\xef\xbb\xbf{\"libraries\":[]}", true, false},
      {"trailing text", "{\"libraries\":[]} x", true, false},
      {"not JSON", "libraries", true, false},
      {"empty", "", true, false},
      {"bad UTF-8", "{\"libraries\":[{\"name\":\"\xff\",\"files\":[]}]}", true, false},
      {"unknown keys anywhere", R"({"x":{"y":[1]},"licenses":[{"z":1,"text":"t","used_by":[{"crate":{"name":"n","version":"1","w":null}}]}]})", false, true},
      {"crate in array form", R"({"licenses":[{"text":"t","used_by":[{"crate":["n","1",null,null]}]}]})", false, true},
      {"crate array short", R"({"licenses":[{"text":"t","used_by":[{"crate":["n","1"]}]}]})", false, false},
      {"crate without version", R"({"licenses":[{"text":"t","used_by":[{"crate":{"name":"n"}}]}]})", false, false},
      {"repeated licenses", R"({"licenses":[],"licenses":[]})", false, false},
      {"text not a string", R"({"licenses":[{"text":1,"used_by":[]}]})", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.index ? parse_index(c.text).has_value() : parse_about(c.text).has_value(), c.accepted);
  }
}

TEST(LicenceList, WhatIsNoSmallFileIsPassedOver) {
  rig::TempDir fifo_folder, huge_folder, good;
  fs::create_directories(fifo_folder.path() / "licenses");
  // Opening a FIFO for reading normally blocks until a writer comes, and none comes here, so code
  // that simply opened the path would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo((fifo_folder.path() / "licenses/index.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((fifo_folder.path() / "third-party-licenses.json").c_str(), 0600), 0);
  // The padding is 20 << 20 = 20971520 spaces inside well-formed JSON, so it is the size, not the
  // content, that rules this file out.
  huge_folder.write("licenses/index.json", "{\"libraries\":[]," + std::string(20 << 20, ' ') + "\"x\":1}");
  // Of the three names only "t" is a regular file. The FIFO and the directory leave no empty text
  // behind, so the library ends with the single text 0.
  good.write("licenses/index.json", R"({"libraries":[{"name":"n","files":["t","fifo","dir"]}]})");
  good.write("licenses/n/t", "text");
  ASSERT_EQ(::mkfifo((good.path() / "licenses/n/fifo").c_str(), 0600), 0);
  fs::create_directories(good.path() / "licenses/n/dir");
  good.write("third-party-licenses.json", R"({"licenses":[]})");
  EXPECT_EQ(answer({fifo_folder.path(), huge_folder.path(), good.path()}),
            "{\"type\":\"licenses\",\"texts\":[\"text\"],\"libraries\":[{\"name\":\"n\",\"texts\":[0]}]}");
}

}  // namespace
}  // namespace palomerine::core::licenses
