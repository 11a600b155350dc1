// hevc_params.h: what the strip splitter needs of an HEVC keyframe's sequence
// and picture parameter sets, read from their units, and the syntax pieces
// that the SPS and the slice headers share (reference picture sets, scaling
// lists). Pure; any thread. Every parse returns nothing for a unit it cannot
// read to the end of what it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace palomerine::thumbs {

class BitReader;

// The standard's limits on the counts of an SPS; larger ones are refused so
// that no count from a file drives an allocation or a loop unbounded.
constexpr std::uint32_t kMaxShortTermRefPicSets = 64;
constexpr std::uint32_t kMaxLongTermRefPicsSps = 32;

struct SpsInfo {
  std::vector<std::uint8_t> unit;  // unescaped, header included
  std::vector<std::uint32_t> delta_pocs;  // NumDeltaPocs of each st_ref_pic_set, in order
  std::size_t width_position = 0;   // bit where pic_width_in_luma_samples begins
  std::size_t after_window = 0;     // bit where bit_depth_luma_minus8 begins
  std::uint32_t conf_left = 0, conf_right = 0, conf_top = 0, conf_bottom = 0;
  std::uint32_t chroma_shift_x = 0, chroma_shift_y = 0;
  std::uint32_t num_short_term_ref_pic_sets = 0;
  std::uint32_t sps_id = 0;
  std::uint32_t width = 0, height = 0;  // pic_width/height_in_luma_samples
  std::uint32_t ctb_size = 0;           // CtbSizeY
  std::uint32_t chroma_array_type = 0;
  std::uint32_t poc_lsb_bits = 0;  // log2_max_pic_order_cnt_lsb
  std::uint32_t num_long_term_ref_pics_sps = 0;
  bool separate_colour_plane = false;
  bool long_term_refs_present = false;
  bool temporal_mvp = false;
  bool sao = false;
};

struct PpsInfo {
  std::uint32_t pps_id = 0;
  std::uint32_t sps_id = 0;
  std::uint32_t num_extra_slice_header_bits = 0;
  bool dependent_slice_segments_enabled = false;
  bool output_flag_present = false;
  bool slice_chroma_qp_offsets_present = false;
  bool entry_points = false;  // tiles or wavefront parallel processing
  // Left false when the PPS has tiles: its parse stops at that flag.
  bool loop_filter_across_slices = false;
  bool deblocking_override_enabled = false;
  bool deblocking_disabled = false;
  bool slice_header_extension_present = false;
  bool chroma_qp_offset_list_enabled = false;
  std::span<const std::uint8_t> unit;  // as it came, escaped, header included
};

// `unit` is the unescaped SPS, header included.
std::optional<SpsInfo> parse_sps(std::vector<std::uint8_t> unit);

// `unit` is the escaped PPS as it stands in the keyframe, which must outlive
// the result.
std::optional<PpsInfo> parse_pps(std::span<const std::uint8_t> unit);

// Reads st_ref_pic_set(index) and returns its NumDeltaPocs; `known` holds the
// NumDeltaPocs of the sets before it, and `count` is
// num_short_term_ref_pic_sets (a slice header reads the set at that index).
std::optional<std::uint32_t> parse_st_ref_pic_set(BitReader& r, std::uint32_t index, std::uint32_t count,
                                                  std::span<const std::uint32_t> known);

// ceiling(log2(n)) for n >= 1: the bits of an index below n.
std::uint32_t ceil_log2(std::uint64_t n);

}  // namespace palomerine::thumbs
