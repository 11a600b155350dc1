// hevc_split_media_test.cpp: splitting real HEVC keyframes of several slices
// (x265's strips joined, see sliced_hevc.h) and the keyframes it must leave
// whole.
#include "thumbs/src/hevc_split.h"

#include <gtest/gtest.h>

#include "tests/rig/fixtures.h"
#include "tests/rig/process.h"
#include "tests/rig/temp_dir.h"
#include "thumbs/tests/sliced_hevc.h"

namespace palomerine::thumbs {
namespace {

using testing::Bytes;

Bytes bytes_of(const std::string& path) {
  const std::string file = rig::read_file(path);
  return Bytes(file.begin(), file.end());
}

Bytes fixture(const char* name) { return bytes_of(rig::fixture_path(name)); }

// 1080p in four slices starting at block rows 0, 5, 9 and 13.
Bytes four_slices(std::uint32_t address_shift = 0) {
  return testing::join_strips(fixture("sliced_whole.h265"),
                              {fixture("sliced_strip0.h265"), fixture("sliced_strip1.h265"),
                               fixture("sliced_strip2.h265"), fixture("sliced_strip3.h265")},
                              {0, 5, 9, 13}, address_shift);
}

std::vector<std::uint8_t> unit_types(const Bytes& packet) {
  std::vector<std::uint8_t> types;
  for (auto unit : split_nal_units(packet)) types.push_back(testing::nal_type(unit));
  return types;
}

TEST(HevcSplitMedia, FourSlicesGiveFourStripsAtTheirRows) {
  const std::optional<HevcSplit> split = split_hevc_keyframe(four_slices());
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->display_width, 1920u);
  EXPECT_EQ(split->display_height, 1080u);
  EXPECT_EQ(split->crop_left, 0u);
  EXPECT_EQ(split->crop_top, 0u);
  EXPECT_EQ(split->chroma_shift_x, 1u);
  EXPECT_EQ(split->chroma_shift_y, 1u);
  ASSERT_EQ(split->strips.size(), 4u);
  const std::uint32_t first_rows[] = {0, 320, 576, 832};
  const std::uint32_t rows[] = {320, 256, 256, 256};  // the 1088 coded rows
  const std::uint32_t declared[] = {320, 320, 320, 256};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const StripPacket& strip = split->strips[i];
    EXPECT_EQ(strip.first_row, first_rows[i]);
    EXPECT_EQ(strip.rows, rows[i]);
    // VPS, SPS, PPS and the slice, now the first (IDR_N_LP, as x265 writes it) of its picture; the
    // SEI of the encode reaches no strip.
    EXPECT_EQ(unit_types(strip.packet), (std::vector<std::uint8_t>{32, 33, 34, 20}));
    const auto units = split_nal_units(strip.packet);
    const std::optional<SpsInfo> sps = parse_sps(unescape_nal(units[1]));
    ASSERT_TRUE(sps.has_value());
    EXPECT_EQ(sps->width, 1920u);
    EXPECT_EQ(sps->height, declared[i]);
    EXPECT_EQ(sps->conf_bottom, 0u) << "no strip keeps the window";
    EXPECT_EQ(units[3][2] & 0x80, 0x80) << "first_slice_segment_in_pic_flag";
  }
}

// Each strip is a picture a fresh decoder takes on its own: ffmpeg decodes it
// to the declared size.
TEST(HevcSplitMedia, EveryStripDecodesAlone) {
  const std::optional<HevcSplit> split = split_hevc_keyframe(four_slices());
  ASSERT_TRUE(split.has_value());
  rig::TempDir dir;
  for (std::size_t i = 0; i < split->strips.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& packet = split->strips[i].packet;
    const auto path = dir.write("strip.h265", std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size()));
    const rig::CommandResult probe = rig::run_command(
        {"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", path.string()},
        std::chrono::seconds(60));
    ASSERT_TRUE(probe.ok()) << rig::describe_command({"ffprobe"}, probe);
    EXPECT_EQ(probe.out, i < 3 ? "1920,320\n" : "1920,256\n");
    const rig::CommandResult decode = rig::run_command(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "hevc", "-i", path.string(), "-f", "null", "-"},
        std::chrono::seconds(60));
    EXPECT_TRUE(decode.ok() && decode.err.empty()) << rig::describe_command({"ffmpeg"}, decode);
  }
}

// The keyframes the splitter leaves to the whole decode.
TEST(HevcSplitMedia, KeyframesThatCannotBeSplitGiveNothing) {
  const Bytes joined = four_slices();
  ASSERT_TRUE(split_hevc_keyframe(joined).has_value());

  // The PPS with tiles_enabled_flag (bit 37 of x265's PPS) set.
  Bytes tiles = joined;
  for (auto unit : split_nal_units(tiles)) {
    if (testing::nal_type(unit) != 34) continue;
    ASSERT_EQ(unescape_nal(unit).size(), unit.size()) << "the PPS needs no emulation prevention";
    const_cast<std::uint8_t&>(unit[37 / 8]) |= 0x80 >> (37 % 8);
  }
  // The second slice as a non-random-access picture's (TRAIL_R).
  Bytes trailing = joined;
  int slices = 0;
  for (auto unit : split_nal_units(trailing)) {
    if (testing::nal_type(unit) == 20 && ++slices == 2) const_cast<std::uint8_t&>(unit[0]) = 1 << 1;
  }
  // The second and third slices swapped: rows out of order.
  Bytes swapped;
  {
    std::vector<std::span<const std::uint8_t>> units = split_nal_units(joined);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (testing::nal_type(units[i]) == 20) at.push_back(i);
    }
    ASSERT_EQ(at.size(), 4u);
    std::swap(units[at[1]], units[at[2]]);
    for (auto unit : units) testing::append_with_start_code(swapped, unit);
  }

  const struct {
    const char* name;
    Bytes keyframe;
  } kCases[] = {
      {"one slice", fixture("sliced_whole.h265")},
      {"wavefront parallel processing", fixture("sliced_wpp.h265")},
      {"tiles", tiles},
      {"a slice of a trailing picture", trailing},
      {"slices starting inside a block row", four_slices(1)},
      {"rows out of order", swapped},
      {"not HEVC", fixture("key_h264.h264")},
      {"empty", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(split_hevc_keyframe(c.keyframe).has_value());
  }
}

// The codec configuration's parameter sets come first and the keyframe
// repeats them: the first of each is the one used, and the repeated ones
// reach no strip twice.
TEST(HevcSplitMedia, RepeatedParameterSetsAreTakenOnce) {
  const Bytes joined = four_slices();
  Bytes with_config;
  for (auto unit : split_nal_units(joined)) {
    if (testing::nal_type(unit) >= 33 && testing::nal_type(unit) <= 34) testing::append_with_start_code(with_config, unit);
  }
  with_config.insert(with_config.end(), joined.begin(), joined.end());
  const std::optional<HevcSplit> split = split_hevc_keyframe(with_config);
  ASSERT_TRUE(split.has_value());
  ASSERT_EQ(split->strips.size(), 4u);
  EXPECT_EQ(unit_types(split->strips[0].packet), (std::vector<std::uint8_t>{32, 33, 34, 20}));
}

}  // namespace
}  // namespace palomerine::thumbs
