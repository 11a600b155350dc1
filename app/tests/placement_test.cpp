// placement_test.cpp: "window.json": what the opening window takes from a
// stored file (valid, out of bounds, malformed, hostile), the exact bytes
// written, and that every saved record reads back as saved.
#include "app/src/placement/placement.h"

#include <gtest/gtest.h>

#include <climits>

#include "app/src/placement/placement_rows.h"
#include "app/tests/temp_dir.h"
#include "tests/rig/json_samples.h"

namespace palomerine::app::placement {
namespace {

using testing::TempDir;

// Each row is checked twice, once through parse_placement and opening_window on the text and once
// through read_opening_window on a real file, so both routes must agree. The bounds rows sit on
// and just past the limits: width 480 to 16384 and height 320 to 16384 are kept, while 479 or
// 16385 gives the default.
TEST(Placement, WhatTheOpeningWindowTakesFromTheFile) {
  // Not maximized, whereas the rows just out of bounds store true: keeping the stored flag while
  // replacing the size would give 1280x760 maximized and fail.
  const OpeningWindow kDefault{1280, 760, false};
  const struct {
    const char* name;
    // A std::string rather than a C string, because the garbage row begins with a zero byte and
    // needs its explicit length of 4.
    std::string text;
    OpeningWindow expected;
  } kCases[] = {
      {"as written", R"({"width":1000,"height":700,"position":null,"maximized":true,"pip":null})", {1000, 700, true}},
      {"members in any order, spaces", " {\"maximized\" : false,\n\"height\":700 ,\"width\":1000}\n\t", {1000, 700, false}},
      {"no maximized", R"({"width":1000,"height":700})", {1000, 700, false}},
      {"smallest", R"({"width":480,"height":320,"maximized":true})", {480, 320, true}},
      {"largest", R"({"width":16384,"height":16384})", {16384, 16384, false}},
      {"position and pip have no effect",
       R"({"width":900,"height":600,"position":[-5,7],"maximized":false,"pip":{"width":300,"position":[1,2],"x":0}})",
       {900, 600, false}},
      {"unknown members", R"({"width":900,"height":600,"zoom":{"a":[1,2]}})", {900, 600, false}},
      // Out of bounds: the stored flag goes with the size.
      {"width 479", R"({"width":479,"height":700,"maximized":true})", kDefault},
      {"width 16385", R"({"width":16385,"height":700,"maximized":true})", kDefault},
      {"height 319", R"({"width":1000,"height":319,"maximized":true})", kDefault},
      {"height 16385", R"({"width":1000,"height":16385,"maximized":true})", kDefault},
      {"negative", R"({"width":-1000,"height":700})", kDefault},
      {"beyond 32 bits", R"({"width":4294968296,"height":700})", kDefault},
      {"huge", R"({"width":1e308,"height":1e308})", kDefault},
      {"beyond a double", R"({"width":1e999,"height":700})", kDefault},
      // Malformed.
      {"missing file contents", "", kDefault},
      {"no width", R"({"height":700})", kDefault},
      {"width a string", R"({"width":"1000","height":700})", kDefault},
      {"width a fraction", R"({"width":1000.5,"height":700})", kDefault},
      {"width written as a float", R"({"width":1000.0,"height":700})", kDefault},
      {"width null", R"({"width":null,"height":700})", kDefault},
      {"width twice", R"({"width":1000,"width":1000,"height":700})", kDefault},
      {"maximized a number", R"({"width":1000,"height":700,"maximized":1})", kDefault},
      {"position of three", R"({"width":1000,"height":700,"position":[1,2,3]})", kDefault},
      {"position of one", R"({"width":1000,"height":700,"position":[1]})", kDefault},
      {"pip without position", R"({"width":1000,"height":700,"pip":{"width":3}})", kDefault},
      {"pip as an array", R"({"width":1000,"height":700,"pip":[3,[1,2]]})", kDefault},
      {"root as an array", "[1000,700,null,true,null]", kDefault},
      {"truncated", R"({"width":1000,"height":70)", kDefault},
      {"trailing text", R"({"width":1000,"height":700}x)", kDefault},
      {"two objects", R"({"width":1000,"height":700}{})", kDefault},
      {"byte-order mark", "\xEF\xBB\xBF{\"width\":1000,\"height\":700}", kDefault},
      {"garbage", std::string("\x00\xff\x80{", 4), kDefault},
      {"deep nesting", R"({"width":1000,"height":700,"x":)" + std::string(10000, '[') + std::string(10000, ']') + "}",
       kDefault},
  };
  // The "beyond 32 bits" width is 4294968296, which is 2^32 + 1000: cut to 32 bits it would become
  // 1000, a valid width, so the row fails if the range is checked after narrowing.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_placement(c.text);
    // A parse error becomes nullopt here, so a row doesn't tell whether the parser or
    // opening_window refused it; only the resulting window counts.
    EXPECT_EQ(opening_window(parsed.has_value() ? std::optional<Placement>(parsed.value()) : std::nullopt),
              c.expected);
    // A new folder for each row, so that no row can read the file of the one before.
    TempDir dir;
    testing::write_file(dir.path() / "window.json", c.text);
    EXPECT_EQ(read_opening_window(dir.path()), c.expected);
  }
}

TEST(Placement, NoFileOrAnOversizedOneGivesTheDefault) {
  TempDir dir;
  // Nothing has been written to the folder yet, so this is the first start.
  EXPECT_EQ(read_opening_window(dir.path()), (OpeningWindow{1280, 760, false}));
  // A valid record padded past what a placement file can be is not read.
  testing::write_file(dir.path() / "window.json",
                      R"({"width":1000,"height":700})" + std::string(1 << 20, ' '));
  // Trailing white space is accepted in the first test, so the 1048576 added spaces can only be
  // refused for their length; if they were read, the window would be 1000x700.
  EXPECT_EQ(read_opening_window(dir.path()), (OpeningWindow{1280, 760, false}));
  // A folder bearing the file's name: the path exists, but there is no text to read from it.
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_directory(dir.path() / "sub" / "window.json");
  EXPECT_EQ(read_opening_window(dir.path() / "sub"), (OpeningWindow{1280, 760, false}));
}

TEST(Placement, WrittenCompactWithPositionAndPipNull) {
  // placement_to_save is given only the size and the flag, so position and pip have to come out as
  // null, not be left out.
  EXPECT_EQ(placement_json(placement_to_save(1000, 700, true)),
            R"({"width":1000,"height":700,"position":null,"maximized":true,"pip":null})");
  // The order here is width, height, position, maximized, pip, so the flag is fourth, not third as
  // in OpeningWindow.
  Placement full{900, 600, PlacementPoint{-5, 7}, false, PipPlacement{300, {1, 2}}};
  EXPECT_EQ(placement_json(full),
            R"({"width":900,"height":600,"position":[-5,7],"maximized":false,"pip":{"width":300,"position":[1,2]}})");
  auto back = parse_placement(placement_json(full));
  // Stops the test on an error, since the next line takes the value.
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back.value(), full);
}

TEST(Placement, EveryRowIsWrittenAndReadBack) {
  const auto write = [](const Placement& placement) { return std::optional(placement_json(placement)); };
  // The sample has to carry a pip: the second half of the test dereferences it.
  const Placement full = rig::json_sample<Placement>();
  {
    SCOPED_TRACE("Placement");
    rig::expect_rows_round_trip<Placement>(full, write, parse_placement);
  }
  SCOPED_TRACE("PipPlacement");
  // A pip is stored only inside a placement, so these two functions wrap it in a whole record for
  // writing and take it out again after parsing.
  rig::expect_rows_round_trip<PipPlacement>(
      *full.pip,
      [&](const PipPlacement& pip) {
        // A fresh copy of the sample each time, so that only the pip differs between two writes.
        Placement holder = full;
        holder.pip = pip;
        return write(holder);
      },
      [](std::string_view text) -> base::Result<PipPlacement, std::string> {
        auto read = parse_placement(text);
        if (!read.has_value()) return base::unexpected(read.error());
        // value() throws if the pip was read back as null, so a lost pip ends in a test failure
        // instead of an undefined read.
        return read.value().pip.value();
      });
}

// window.json as release 0.28.0 wrote it, and as it writes a placement with a
// position and a picture-in-picture (kept byte for byte in app/tests/stored).
TEST(Placement, TheLastReleasesFilesReadTheSameAndAreWrittenBackUnchanged) {
  // Taken from the source tree, so the test doesn't depend on the folder it is run from.
  const std::filesystem::path stored = std::filesystem::path(PALOMERINE_SOURCE_DIR) / "app/tests/stored";
  const struct {
    const char* name;
    Placement placement;
  } kCases[] = {
      {"window.json", {1366, 705, std::nullopt, true, std::nullopt}},
      {"window-full.json", {900, 600, PlacementPoint{-5, 7}, false, PipPlacement{300, {1, 2}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text = testing::read_file(stored / c.name);
    // An empty text ends the test here, under the file's name, before it can show up as a parse
    // error.
    ASSERT_FALSE(text.empty());
    auto read = parse_placement(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read.value(), c.placement);
    TempDir dir;
    // Saved under window.json whichever stored file was read, and in a temporary folder, so the
    // stored files themselves are never rewritten.
    save_window_placement(dir.path(), read.value());
    EXPECT_EQ(testing::read_file(dir.path() / "window.json"), text);
  }
  TempDir dir;
  testing::write_file(dir.path() / "window.json", testing::read_file(stored / "window.json"));
  EXPECT_EQ(read_opening_window(dir.path()), (OpeningWindow{1366, 705, true}));
}

// Saving clamps a size where reading refuses it. Width 479 read from a file gives 1280x760, but
// saved it becomes 480 and opens as such; each side is clamped by itself, so INT_MAX by INT_MIN is
// stored as 16384x320.
TEST(Placement, EverySavedSizeOpensAsSaved) {
  const struct {
    int width, height;
    OpeningWindow expected;
  } kCases[] = {
      {1000, 700, {1000, 700, true}},
      {0, 0, {480, 320, true}},  // GTK reports 0 before the window has a size
      {-7, -1, {480, 320, true}},
      {479, 319, {480, 320, true}},
      {16385, 16385, {16384, 16384, true}},
      {INT_MAX, INT_MIN, {16384, 320, true}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TempDir dir;
    // Saved as maximized in each case, so falling back to the default would show in the flag as
    // well as in the size.
    save_window_placement(dir.path(), placement_to_save(c.width, c.height, true));
    EXPECT_EQ(read_opening_window(dir.path()), c.expected);
  }
}

TEST(Placement, SavingReplacesTheFileWhole) {
  TempDir dir;
  // The old record has a position and a pip and lacks the flag, so merging it with the new one
  // would change the bytes compared below.
  testing::write_file(dir.path() / "window.json",
                      R"({"width":900,"height":600,"position":[1,2],"pip":{"width":3,"position":[4,5]}})");
  save_window_placement(dir.path(), placement_to_save(1000, 700, false));
  EXPECT_EQ(testing::read_file(dir.path() / "window.json"),
            R"({"width":1000,"height":700,"position":null,"maximized":false,"pip":null})");
  // Nothing is left beside it: the temporary file was renamed into place.
  std::size_t files = 0;
  // exists() adds one for each entry, so a leftover file under whatever name would raise the count
  // to 2.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.exists();
  EXPECT_EQ(files, 1u);
  // A folder that cannot be written: the failure is logged and dropped.
  save_window_placement(dir.path() / "missing", placement_to_save(1000, 700, false));
  // The save returned normally and didn't create the folder it was given.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace palomerine::app::placement
