// hevc_split_test.cpp: the splitter's bit-level work on parameter sets and
// slices written here field by field: Exp-Golomb codes, the SPS rewrite, a
// slice header that needs emulation prevention, and slices of P pictures or
// dependent segments.
#include "thumbs/src/hevc_split.h"

#include <gtest/gtest.h>

#include "thumbs/src/bits.h"
#include "thumbs/src/hevc_params.h"
#include "thumbs/src/hevc_slice.h"
#include "thumbs/src/nal_units.h"

namespace palomerine::thumbs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 1920x1088 4:2:0 with conf_win_bottom_offset 4, 64-row coding tree blocks,
// 8-bit picture order counts and two short-term reference picture sets (the
// second predicted from the first).
Bytes sps_1088(bool sao) {
  BitWriter w;
  w.bits(0x4201, 16);  // SPS, layer 0, temporal id 1
  w.bits(0, 4);        // sps_video_parameter_set_id
  w.bits(0, 3);        // sps_max_sub_layers_minus1
  w.bit(true);         // sps_temporal_id_nesting_flag
  w.bits(1, 8);        // general profile space, tier, Main
  w.bits(0, 32);
  w.bits(0, 32);
  w.bits(0, 16);
  w.bits(120, 8);  // general_level_idc
  w.ue(0);         // sps_seq_parameter_set_id
  w.ue(1);         // chroma_format_idc
  w.ue(1920);
  w.ue(1088);
  w.bit(true);  // conformance_window_flag
  w.ue(0);
  w.ue(0);
  w.ue(0);
  w.ue(4);
  w.ue(0);  // bit depths
  w.ue(0);
  w.ue(4);  // log2_max_pic_order_cnt_lsb_minus4
  w.bit(true);
  w.ue(1);
  w.ue(0);
  w.ue(0);
  w.ue(1);  // log2_min_luma_coding_block_size_minus3: 16
  w.ue(2);  // log2_diff_max_min_luma_coding_block_size: 64
  w.ue(0);
  w.ue(3);
  w.ue(1);
  w.ue(1);
  w.bit(false);  // scaling_list_enabled_flag
  w.bit(false);  // amp_enabled_flag
  w.bit(sao);
  w.bit(false);  // pcm_enabled_flag
  w.ue(2);       // num_short_term_ref_pic_sets
  w.ue(1);       // set 0: one picture before
  w.ue(0);
  w.ue(0);
  w.bit(true);
  w.bit(true);   // set 1: inter_ref_pic_set_prediction_flag
  w.bit(false);  // delta_rps_sign
  w.ue(0);       // abs_delta_rps_minus1
  w.bit(true);   // used_by_curr_pic_flag, two entries
  w.bit(false);
  w.bit(true);  // use_delta_flag
  w.bit(false);  // long_term_ref_pics_present_flag
  w.bit(true);   // sps_temporal_mvp_enabled_flag
  w.bit(true);   // strong_intra_smoothing_enabled_flag
  w.bit(false);  // vui_parameters_present_flag
  w.bit(false);  // sps_extension_present_flag
  w.stop_and_align();
  return w.bytes();
}

struct PpsFlags {
  std::uint32_t pps_id = 0;
  bool dependent_slices = false;
  bool tiles = false;
  bool wavefront = false;
};

Bytes pps(const PpsFlags& f) {
  BitWriter w;
  w.bits(0x4401, 16);
  w.ue(f.pps_id);
  w.ue(0);  // pps_seq_parameter_set_id
  w.bit(f.dependent_slices);
  w.bit(false);   // output_flag_present_flag
  w.bits(0, 3);   // num_extra_slice_header_bits
  w.bits(0, 2);
  w.ue(0);
  w.ue(0);
  w.ue(0);        // init_qp_minus26
  w.bits(0, 2);
  w.bit(false);   // cu_qp_delta_enabled_flag
  w.ue(0);
  w.ue(0);
  w.bit(false);   // pps_slice_chroma_qp_offsets_present_flag
  w.bits(0, 3);
  w.bit(f.tiles);
  w.bit(f.wavefront);
  w.bit(false);   // pps_loop_filter_across_slices_enabled_flag
  w.bit(false);   // deblocking_filter_control_present_flag
  w.bit(false);   // pps_scaling_list_data_present_flag
  w.bit(false);   // lists_modification_present_flag
  w.ue(0);
  w.bit(false);   // slice_segment_header_extension_present_flag
  w.bit(false);   // pps_extension_present_flag
  w.stop_and_align();
  return escape_nal(w.bytes());
}

// An IDR slice at block row `row` of a 30-block-wide picture (510 blocks),
// slice data behind it; escaped.
Bytes idr_slice(std::uint32_t pps_id, std::uint32_t row, std::uint32_t slice_type, const Bytes& data,
                bool dependent_flag_present = false, bool dependent = false) {
  BitWriter w;
  w.bits(0x2601, 16);  // IDR_W_RADL
  w.bit(row == 0);
  w.bit(false);  // no_output_of_prior_pics_flag
  w.ue(pps_id);
  if (row != 0) {
    if (dependent_flag_present) w.bit(dependent);
    w.bits(row * 30, 9);
  }
  w.ue(slice_type);
  w.ue(0);  // slice_qp_delta
  w.stop_and_align();
  Bytes unit = escape_nal(w.bytes());
  unit.insert(unit.end(), data.begin(), data.end());
  return unit;
}

Bytes annex_b(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

TEST(HevcBits, ExpGolombCodes) {
  const struct {
    std::uint32_t value;
    const char* bits;
  } kCases[] = {{0, "1"}, {1, "010"}, {2, "011"}, {3, "00100"}, {6, "00111"}, {7, "0001000"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    BitWriter w;
    w.ue(c.value);
    std::string text;
    for (std::size_t i = 0; i < w.bit_count(); ++i) text += (w.bytes()[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    EXPECT_EQ(text, c.bits);
    w.stop_and_align();
    BitReader r(w.bytes());
    EXPECT_EQ(r.ue(), c.value);
    EXPECT_FALSE(r.failed());
  }
  const Bytes max_code = {0x00, 0x00, 0x00, 0x01, 0xff, 0xff, 0xff, 0xfe};  // 31 zeros, then 2^32 - 2
  BitReader r(max_code);
  EXPECT_EQ(r.ue(), 0xfffffffeu);
  EXPECT_FALSE(r.failed());
  const Bytes too_long = {0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff};  // 32 zeros
  BitReader refused(too_long);
  (void)refused.ue();
  EXPECT_TRUE(refused.failed());
  EXPECT_EQ(ceil_log2(1), 0u);
  EXPECT_EQ(ceil_log2(510), 9u);
  EXPECT_EQ(ceil_log2(512), 9u);
  EXPECT_EQ(ceil_log2(513), 10u);
}

TEST(HevcParams, SpsFieldsAndItsRewriteToAStripHeight) {
  const std::optional<SpsInfo> sps = parse_sps(sps_1088(true));
  ASSERT_TRUE(sps.has_value());
  EXPECT_EQ(sps->width, 1920u);
  EXPECT_EQ(sps->height, 1088u);
  EXPECT_EQ(sps->conf_bottom, 4u);
  EXPECT_EQ(sps->ctb_size, 64u);
  EXPECT_EQ(sps->poc_lsb_bits, 8u);
  EXPECT_EQ(sps->delta_pocs, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(sps->sao);
  EXPECT_TRUE(sps->temporal_mvp);
  EXPECT_EQ(sps->chroma_shift_y, 1u);

  const std::optional<Bytes> strip = rewrite_sps_height(*sps, 320);
  ASSERT_TRUE(strip.has_value());
  const std::optional<SpsInfo> back = parse_sps(unescape_nal(*strip));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 1920u);
  EXPECT_EQ(back->height, 320u);
  EXPECT_EQ(back->conf_bottom, 0u);
  EXPECT_EQ(back->delta_pocs, sps->delta_pocs);
  EXPECT_TRUE(back->temporal_mvp);
  // Everything behind the window up to the stop bit is the same.
  const auto stop_bit = [](const Bytes& unit) {
    std::size_t last = unit.size() - 1;
    while (unit[last] == 0) --last;
    int lowest = 0;
    while (((unit[last] >> lowest) & 1) == 0) ++lowest;
    return last * 8 + static_cast<std::size_t>(7 - lowest);
  };
  const std::size_t tail = stop_bit(sps->unit) - sps->after_window;
  ASSERT_EQ(stop_bit(back->unit) - back->after_window, tail);
  for (std::size_t i = 0; i < tail; ++i) {
    const std::size_t a = sps->after_window + i, b = back->after_window + i;
    ASSERT_EQ((sps->unit[a / 8] >> (7 - a % 8)) & 1, (back->unit[b / 8] >> (7 - b % 8)) & 1) << i;
  }
}

// A PPS id of 2^28 puts 28 zero bits into the header: the input needs an
// emulation prevention byte there, and so does the rewritten header. The
// slice data is copied as it was, its own emulation prevention included.
TEST(HevcSplit, HeadersWithEmulationPreventionAreRewrittenBitForBit) {
  const std::uint32_t id = 1u << 28;
  const Bytes data = {0xab, 0x00, 0x00, 0x03, 0x01, 0xcd};
  const Bytes second = idr_slice(id, 5, 2, data);
  ASSERT_NE(unescape_nal(second).size(), second.size()) << "the input header is escaped";
  const std::optional<HevcSplit> split =
      split_hevc_keyframe(annex_b({sps_1088(false), pps({.pps_id = id}), idr_slice(id, 0, 2, data), second}));
  ASSERT_TRUE(split.has_value());
  ASSERT_EQ(split->strips.size(), 2u);
  EXPECT_EQ(split->strips[0].first_row, 0u);
  EXPECT_EQ(split->strips[0].rows, 320u);
  EXPECT_EQ(split->strips[1].first_row, 320u);
  EXPECT_EQ(split->strips[1].rows, 768u);
  EXPECT_EQ(split->display_height, 1080u);

  const auto units = split_nal_units(split->strips[1].packet);
  ASSERT_EQ(units.size(), 3u);  // no VPS in this keyframe
  EXPECT_EQ(parse_sps(unescape_nal(units[0]))->height, 768u);
  EXPECT_EQ(Bytes(units[1].begin(), units[1].end()), pps({.pps_id = id}));
  EXPECT_EQ(Bytes(units[2].begin(), units[2].end()), idr_slice(id, 0, 2, data));
  // Strip 0 is declared as high as the highest strip but the last.
  EXPECT_EQ(parse_sps(unescape_nal(split_nal_units(split->strips[0].packet)[0]))->height, 320u);
}

TEST(HevcSplit, SlicesTheStripsCannotCarryGiveNothing) {
  const Bytes data = {0x12, 0x34};
  const Bytes sps = sps_1088(false);
  const struct {
    const char* name;
    Bytes keyframe;
  } kCases[] = {
      {"P slice", annex_b({sps, pps({}), idr_slice(0, 0, 2, data), idr_slice(0, 5, 1, data)})},
      {"dependent slice segment",
       annex_b({sps, pps({.dependent_slices = true}), idr_slice(0, 0, 2, data), idr_slice(0, 5, 2, data, true, true)})},
      {"tiles", annex_b({sps, pps({.tiles = true}), idr_slice(0, 0, 2, data), idr_slice(0, 5, 2, data)})},
      {"wavefront", annex_b({sps, pps({.wavefront = true}), idr_slice(0, 0, 2, data), idr_slice(0, 5, 2, data)})},
      {"unknown PPS", annex_b({sps, pps({}), idr_slice(0, 0, 2, data), idr_slice(1, 5, 2, data)})},
      {"no slice data", annex_b({sps, pps({}), idr_slice(0, 0, 2, data), idr_slice(0, 5, 2, {})})},
      {"same row twice", annex_b({sps, pps({}), idr_slice(0, 0, 2, data), idr_slice(0, 0, 2, data)})},
      {"truncated SPS", annex_b({Bytes(sps.begin(), sps.begin() + 20), pps({}), idr_slice(0, 0, 2, data),
                                 idr_slice(0, 5, 2, data)})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(split_hevc_keyframe(c.keyframe).has_value());
  }
  // The same keyframe with dependent segments enabled but not used splits.
  EXPECT_TRUE(split_hevc_keyframe(annex_b({sps, pps({.dependent_slices = true}), idr_slice(0, 0, 2, data),
                                           idr_slice(0, 5, 2, data, true, false)}))
                  .has_value());
}

}  // namespace
}  // namespace palomerine::thumbs
