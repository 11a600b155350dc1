// hevc_params.cpp: seq_parameter_set_rbsp and pic_parameter_set_rbsp as far
// as the strip splitter needs them, and the shared syntax pieces.
#include "thumbs/src/hevc_params.h"

#include <algorithm>

#include "thumbs/src/bits.h"
#include "thumbs/src/nal_units.h"

namespace palomerine::thumbs {
namespace {

// A reference picture set lists at most this many pictures each way
// (sps_max_dec_pic_buffering_minus1 is below 16).
constexpr std::uint32_t kMaxPicsPerDirection = 16;
// log2_max_pic_order_cnt_lsb_minus4 is 0 to 12.
constexpr std::uint32_t kMaxPocLsbBitsMinus4 = 12;
// The SPS's bits up to the end of the general profile_tier_level, and a
// sub-layer's profile and level parts.
constexpr std::size_t kGeneralPtlEnd = 120;
constexpr std::uint32_t kSubLayerProfileBits = 88;
constexpr std::uint32_t kSubLayerLevelBits = 8;

void skip_sub_layer_ptl(BitReader& r, std::uint32_t max_sub_layers_minus1) {
  if (max_sub_layers_minus1 == 0) return;
  bool profile[8] = {};
  bool level[8] = {};
  for (std::uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    profile[i] = r.flag();
    level[i] = r.flag();
  }
  r.skip(2 * (8 - max_sub_layers_minus1));  // reserved_zero_2bits
  for (std::uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    if (profile[i]) r.skip(kSubLayerProfileBits);
    if (level[i]) r.skip(kSubLayerLevelBits);
  }
}

void read_conformance_window(BitReader& r, SpsInfo& sps) {
  if (!r.flag()) return;
  sps.conf_left = r.ue();
  sps.conf_right = r.ue();
  sps.conf_top = r.ue();
  sps.conf_bottom = r.ue();
}

// Reads past scaling_list_data().
void skip_scaling_list_data(BitReader& r) {
  for (std::uint32_t size_id = 0; size_id < 4; ++size_id) {
    for (std::uint32_t matrix_id = 0; matrix_id < 6 && !r.failed(); matrix_id += size_id == 3 ? 3 : 1) {
      if (!r.flag()) {  // scaling_list_pred_mode_flag
        r.skip_ue();    // scaling_list_pred_matrix_id_delta
        continue;
      }
      const std::uint32_t coefficients = std::min<std::uint32_t>(64, std::uint32_t{1} << (4 + (size_id << 1)));
      if (size_id > 1) r.skip_ue();  // scaling_list_dc_coef_minus8
      for (std::uint32_t i = 0; i < coefficients; ++i) r.skip_ue();
    }
  }
}

// From bit_depth_luma_minus8 to sps_temporal_mvp_enabled_flag.
void read_coding_tools(BitReader& r, SpsInfo& sps, std::uint32_t max_sub_layers_minus1) {
  r.skip_ue();  // bit_depth_luma_minus8
  r.skip_ue();  // bit_depth_chroma_minus8
  sps.poc_lsb_bits = r.within(r.ue(), 0, kMaxPocLsbBitsMinus4) + 4;
  const bool ordering_info_for_all = r.flag();
  for (std::uint32_t i = ordering_info_for_all ? 0 : max_sub_layers_minus1; i <= max_sub_layers_minus1; ++i) {
    r.skip_ue();
    r.skip_ue();
    r.skip_ue();
  }
  const std::uint32_t log2_min_cb_minus3 = r.ue();
  const std::uint32_t log2_diff_max_min_cb = r.ue();
  sps.ctb_size = std::uint32_t{1} << ((std::uint64_t{log2_min_cb_minus3} + 3 + log2_diff_max_min_cb) % 32);
  for (int i = 0; i < 4; ++i) r.skip_ue();  // transform sizes and hierarchy depths
  if (r.flag() && r.flag()) skip_scaling_list_data(r);
  (void)r.flag();  // amp_enabled_flag
  sps.sao = r.flag();
  if (r.flag()) {  // pcm_enabled_flag
    r.skip(8);
    r.skip_ue();
    r.skip_ue();
    r.skip(1);
  }
  sps.num_short_term_ref_pic_sets = r.within(r.ue(), 0, kMaxShortTermRefPicSets);
  for (std::uint32_t i = 0; i < sps.num_short_term_ref_pic_sets && !r.failed(); ++i) {
    const std::optional<std::uint32_t> pocs =
        parse_st_ref_pic_set(r, i, sps.num_short_term_ref_pic_sets, sps.delta_pocs);
    if (!pocs) return r.fail();
    sps.delta_pocs.push_back(*pocs);
  }
  sps.long_term_refs_present = r.flag();
  if (sps.long_term_refs_present) {
    sps.num_long_term_ref_pics_sps = r.within(r.ue(), 0, kMaxLongTermRefPicsSps);
    for (std::uint32_t i = 0; i < sps.num_long_term_ref_pics_sps && !r.failed(); ++i) {
      r.skip(sps.poc_lsb_bits);
      r.skip(1);
    }
  }
  sps.temporal_mvp = r.flag();
}

}  // namespace

std::uint32_t ceil_log2(std::uint64_t n) {
  std::uint32_t bits = 0;
  while (bits < 64 && (std::uint64_t{1} << bits) < n) ++bits;
  return bits;
}

std::optional<std::uint32_t> parse_st_ref_pic_set(BitReader& r, std::uint32_t index, std::uint32_t count,
                                                  std::span<const std::uint32_t> known) {
  const bool predicted = index != 0 && r.flag();
  if (predicted) {
    const std::uint64_t distance = index == count ? r.ue() + std::uint64_t{1} : 1;
    r.skip(1);     // delta_rps_sign
    r.skip_ue();   // abs_delta_rps_minus1
    if (r.failed() || distance > index || index - distance >= known.size()) return std::nullopt;
    const std::uint32_t reference = known[index - distance];
    std::uint32_t pocs = 0;
    for (std::uint64_t j = 0; j <= reference && !r.failed(); ++j) {
      const bool used = r.flag();
      if (used || r.flag()) ++pocs;  // used_by_curr_pic_flag, else use_delta_flag
    }
    if (r.failed()) return std::nullopt;
    return pocs;
  }
  const std::uint32_t negative = r.within(r.ue(), 0, kMaxPicsPerDirection);
  const std::uint32_t positive = r.within(r.ue(), 0, kMaxPicsPerDirection);
  for (std::uint32_t i = 0; i < negative + positive && !r.failed(); ++i) {
    r.skip_ue();
    r.skip(1);
  }
  if (r.failed()) return std::nullopt;
  return negative + positive;
}

std::optional<SpsInfo> parse_sps(std::vector<std::uint8_t> unit) {
  if (unit.size() < 15) return std::nullopt;
  SpsInfo sps;
  sps.unit = std::move(unit);
  BitReader r(sps.unit);
  const std::uint32_t max_sub_layers_minus1 = (sps.unit[2] >> 1) & 7;
  r.skip(kGeneralPtlEnd);
  skip_sub_layer_ptl(r, max_sub_layers_minus1);
  sps.sps_id = r.ue();
  const std::uint32_t chroma_format_idc = r.ue();
  sps.separate_colour_plane = chroma_format_idc == 3 && r.flag();
  sps.chroma_array_type = sps.separate_colour_plane ? 0 : chroma_format_idc;
  sps.chroma_shift_x = chroma_format_idc == 1 || chroma_format_idc == 2 ? 1 : 0;
  sps.chroma_shift_y = chroma_format_idc == 1 ? 1 : 0;
  sps.width_position = r.position();
  sps.width = r.ue();
  sps.height = r.ue();
  read_conformance_window(r, sps);
  sps.after_window = r.position();
  read_coding_tools(r, sps, max_sub_layers_minus1);
  if (r.failed()) return std::nullopt;
  return sps;
}

std::optional<PpsInfo> parse_pps(std::span<const std::uint8_t> unit) {
  const std::vector<std::uint8_t> bytes = unescape_nal(unit);
  if (bytes.size() < 3) return std::nullopt;
  PpsInfo pps;
  pps.unit = unit;
  BitReader r(bytes);
  r.skip(16);  // the NAL unit header
  pps.pps_id = r.ue();
  pps.sps_id = r.ue();
  pps.dependent_slice_segments_enabled = r.flag();
  pps.output_flag_present = r.flag();
  pps.num_extra_slice_header_bits = r.bits(3);
  r.skip(2);    // sign_data_hiding_enabled_flag, cabac_init_present_flag
  r.skip_ue();  // num_ref_idx_l0_default_active_minus1
  r.skip_ue();  // num_ref_idx_l1_default_active_minus1
  r.skip_ue();  // init_qp_minus26
  r.skip(1);    // constrained_intra_pred_flag
  const bool transform_skip = r.flag();
  if (r.flag()) r.skip_ue();  // cu_qp_delta_enabled_flag, diff_cu_qp_delta_depth
  r.skip_ue();                // pps_cb_qp_offset
  r.skip_ue();                // pps_cr_qp_offset
  pps.slice_chroma_qp_offsets_present = r.flag();
  r.skip(3);  // weighted_pred_flag, weighted_bipred_flag, transquant_bypass_enabled_flag
  if (r.flag()) {  // tiles_enabled_flag: never split, so nothing more is needed
    pps.entry_points = true;
    if (r.failed()) return std::nullopt;
    return pps;
  }
  pps.entry_points = r.flag();  // entropy_coding_sync_enabled_flag
  pps.loop_filter_across_slices = r.flag();
  if (r.flag()) {  // deblocking_filter_control_present_flag
    pps.deblocking_override_enabled = r.flag();
    pps.deblocking_disabled = r.flag();
    if (!pps.deblocking_disabled) {
      r.skip_ue();  // pps_beta_offset_div2
      r.skip_ue();  // pps_tc_offset_div2
    }
  }
  if (r.flag()) skip_scaling_list_data(r);  // pps_scaling_list_data_present_flag
  r.skip(1);                                // lists_modification_present_flag
  r.skip_ue();                              // log2_parallel_merge_level_minus2
  pps.slice_header_extension_present = r.flag();
  if (r.flag()) {  // pps_extension_present_flag
    const bool range = r.flag();
    const bool multilayer = r.flag();
    const bool three_d = r.flag();
    const bool scc = r.flag();
    r.skip(4);
    if (multilayer || three_d || scc) return std::nullopt;
    if (range) {
      if (transform_skip) r.skip_ue();  // log2_max_transform_skip_block_size_minus2
      r.skip(1);                        // cross_component_prediction_enabled_flag
      pps.chroma_qp_offset_list_enabled = r.flag();
    }
  }
  if (r.failed()) return std::nullopt;
  return pps;
}

}  // namespace palomerine::thumbs
