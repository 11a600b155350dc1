// upscale_policy_test.cpp: the upscaling mode, the reasons to give it up and
// the shape of the shader text.
#include "core/src/upscale/upscale_policy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "core/src/upscale/upscale_shader.h"

namespace palomerine::core::upscale {
namespace {

using namespace std::chrono_literals;

// The clock's epoch. The tests hand in their times as offsets from it, so none has to wait or read
// the real clock.
const UpscaleClock::time_point kStart{};

// Mode and switch are separate answers: in the third row super resolution counts as switched on
// while the mode stays Off, and in the last the file's giving up turns the mode Off but not the
// switch.
TEST(UpscalePolicy, TheWantedModeFollowsTheUpscalingSwitchUnlessTheFileGaveItUp) {
  const struct {
    bool upscaling, super_resolution, off_for_this_file;
    UpscaleMode mode;
  } kCases[] = {
      {false, false, false, UpscaleMode::Off},
      {true, false, false, UpscaleMode::Shader},
      {false, true, false, UpscaleMode::Off},  // super resolution selects nothing here
      {true, true, false, UpscaleMode::Shader},
      {true, false, true, UpscaleMode::Off},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.upscaling) + std::to_string(c.super_resolution) + std::to_string(c.off_for_this_file));
    UpscaleState state = make_upscale_state("/x/upscaling.glsl", kStart);
    (void)take_upscale_switches(state, c.upscaling, c.super_resolution);
    state.off_for_this_file = c.off_for_this_file;
    EXPECT_EQ(wanted_upscale_mode(state), c.mode);
    EXPECT_EQ(upscale_switched_on(state), c.upscaling || c.super_resolution);
  }
}

// One state runs through the whole test, so the order matters: each call is compared with the pair
// of switches the call before it left, and a new state holds (false, false).
TEST(UpscalePolicy, SwitchesCountOnlyWhenTheyChangeAndANewFileStartsOver) {
  UpscaleState state = make_upscale_state("/x/upscaling.glsl", kStart);
  EXPECT_FALSE(take_upscale_switches(state, false, false));
  EXPECT_TRUE(take_upscale_switches(state, false, true));
  EXPECT_FALSE(take_upscale_switches(state, false, true));
  EXPECT_TRUE(take_upscale_switches(state, true, true));

  EXPECT_TRUE(give_up_for_file(state));
  EXPECT_FALSE(give_up_for_file(state));  // once per file
  state.last_drop_count = 7;
  state.last_position = 30;
  upscale_file_loaded(state, kStart + 1min);
  EXPECT_FALSE(state.off_for_this_file);
  EXPECT_EQ(state.last_drop_count, 0);
  EXPECT_EQ(state.last_position, 0);
  EXPECT_EQ(state.next_check, kStart + 1min + kDropCheckInterval);
  // Both switches are still on from above: a load clears what belongs to the file and keeps the
  // switches.
  EXPECT_EQ(wanted_upscale_mode(state), UpscaleMode::Shader);
}

TEST(UpscalePolicy, HdrGammas) {
  EXPECT_TRUE(is_hdr_gamma("pq"));
  EXPECT_TRUE(is_hdr_gamma("hlg"));
  EXPECT_FALSE(is_hdr_gamma("bt.1886"));
  EXPECT_FALSE(is_hdr_gamma("PQ"));
  EXPECT_FALSE(is_hdr_gamma(std::nullopt));
}

// Each reading is measured against the base set in the loop, 100 drops at 10 s: dropped is the
// count less 100, due is (position - 10) * fps. The second row has 9.5 of 2 * 23.75 = 47.5,
// exactly 0.2, which already gives up; the text rounds 47.5 to 48. A seek back makes the due
// frames negative and gives no reason.
TEST(UpscalePolicy, FrameDropsGiveUpAtOneInFiveOverThirtyFrames) {
  const double nan = std::nan("");
  const struct {
    const char* name;
    FrameReading reading;
    std::optional<std::string> reason;
  } kCases[] = {
      // 2 s at 24 fps: 48 frames should have shown.
      {"12 of 48", {112, 12, 24}, "12 of 48 frames dropped"},
      {"exactly one in five", {109.5, 12, 23.75}, "9.5 of 48 frames dropped"},  // 47.5 shown
      {"5 of 48", {105, 12, 24}, std::nullopt},
      {"all of 29", {129, 11.2083, 24}, std::nullopt},  // 28.999 frames
      {"shown rounds to a whole number", {120, 12.4, 23.976}, "20 of 58 frames dropped"},
      {"no fps", {112, 12, std::nullopt}, std::nullopt},
      {"no count", {std::nullopt, 12, 24}, std::nullopt},
      {"not a number", {112, 12, nan}, std::nullopt},
      {"a seek back", {150, 1, 24}, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    UpscaleState state = make_upscale_state("/x/upscaling.glsl", kStart);
    state.mode = UpscaleMode::Shader;
    state.last_drop_count = 100;
    state.last_position = 10;
    ASSERT_TRUE(frame_check_due(state, kStart));
    EXPECT_EQ(check_frame_drops(state, kStart + 1s, c.reading), c.reason);
    EXPECT_EQ(state.next_check, kStart + 1s + kDropCheckInterval);
    EXPECT_FALSE(frame_check_due(state, kStart + 2s));
    // The numbers become the base of the next check only when all three came.
    const bool read = c.reading.drop_count && c.reading.position && c.reading.fps;
    // Having a value is enough: the rows with a NaN rate and a seek back still move the base, to
    // 112 and 150, though neither gives a reason.
    EXPECT_EQ(state.last_drop_count, read ? *c.reading.drop_count : 100);
  }
}

TEST(UpscalePolicy, ChecksCountFromTheLastOneAndNeverWhileOff) {
  UpscaleState state = make_upscale_state("/x/upscaling.glsl", kStart);
  EXPECT_FALSE(frame_check_due(state, kStart + 1h));  // nothing runs, nothing to check
  state.mode = UpscaleMode::Shader;
  // The base of a new state is zero, and this reading replaces it. Measured from zero, the next
  // one would be 20 of 108, about 0.19, and give no reason.
  EXPECT_EQ(check_frame_drops(state, kStart, {5, 2, 24}), std::nullopt);  // 5 of 48
  // Since the last check: 20 - 5 = 15 dropped of (4.5 - 2) * 24 = 60.
  EXPECT_EQ(check_frame_drops(state, kStart + 5s, {20, 4.5, 24}), "15 of 60 frames dropped");
  // The mode stays Shader, so this flag alone silences a reading of 80 drops in 60 frames.
  state.off_for_this_file = true;
  EXPECT_EQ(check_frame_drops(state, kStart + 10s, {100, 7, 24}), std::nullopt);
}

// getline drops the line ends, so a missing last newline would not show here; the shader test
// looks at the last character itself.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(UpscaleShader, SixPassesEachHeldToEnlargedPictures) {
  const std::vector<std::string> lines = lines_of(upscale_shader_text());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("// palomerine-upscale, https://", 0), 0u);
  EXPECT_EQ(lines[1], "// SPDX-License-Identifier: MIT");
  EXPECT_EQ(lines[2], "");
  std::vector<std::string> passes, saves;
  std::size_t whens = 0;
  for (const std::string& line : lines) {
    if (line.rfind("//!DESC ", 0) == 0) passes.push_back(line.substr(8));
    if (line.rfind("//!SAVE ", 0) == 0) saves.push_back(line.substr(8));
    // mpv reads the condition in reverse Polish order, as OUTPUT.h / MAIN.h > 1.2: 720 lines shown
    // at 1080 (1.5) run the pass, 1080 shown at 1200 (1.11) do not.
    if (line == "//!WHEN OUTPUT.h MAIN.h / 1.2 >") ++whens;
  }
  EXPECT_EQ(passes, (std::vector<std::string>{"upscale layer 0", "upscale layer 1", "upscale layer 2",
                                              "upscale layer 3", "upscale range", "upscale"}));
  EXPECT_EQ(saves, (std::vector<std::string>{"UPSCALE_0", "UPSCALE_1", "UPSCALE_2", "UPSCALE_3",
                                             "UPSCALE_RANGE", "MAIN"}));
  EXPECT_EQ(whens, 6u);
  EXPECT_EQ(upscale_shader_text().back(), '\n');
}

}  // namespace
}  // namespace palomerine::core::upscale
