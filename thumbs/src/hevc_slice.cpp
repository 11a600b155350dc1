// hevc_slice.cpp: slice_segment_header of I slices of random-access
// pictures, and the two rewrites a strip needs.
#include "thumbs/src/hevc_slice.h"

#include <algorithm>
#include <limits>

#include "thumbs/src/bits.h"
#include "thumbs/src/nal_units.h"

namespace palomerine::thumbs {
namespace {

constexpr std::uint32_t kSliceTypeI = 2;
// A slice header names at most this many long-term pictures.
constexpr std::uint32_t kMaxLongTermPics = 32;

template <class Info>
const Info* first_with_id(std::span<const Info> infos, std::uint32_t id, std::uint32_t Info::*field) {
  for (const Info& info : infos) {
    if (info.*field == id) return &info;
  }
  return nullptr;
}

bool is_bla_or_cra(std::uint8_t type) { return type == 16 || type == 17 || type == 18 || type == 21; }

// The picture order count and reference sets of BLA and CRA slices.
void skip_reference_sets(BitReader& r, const SpsInfo& sps) {
  r.skip(sps.poc_lsb_bits);  // slice_pic_order_cnt_lsb
  const std::uint32_t count = sps.num_short_term_ref_pic_sets;
  if (!r.flag()) {  // short_term_ref_pic_set_sps_flag
    if (!parse_st_ref_pic_set(r, count, count, sps.delta_pocs)) r.fail();
  } else if (count > 1) {
    r.skip(ceil_log2(count));  // short_term_ref_pic_set_idx
  }
  if (sps.long_term_refs_present) {
    const std::uint32_t from_sps = sps.num_long_term_ref_pics_sps > 0 ? r.within(r.ue(), 0, kMaxLongTermPics) : 0;
    const std::uint32_t own = r.within(r.ue(), 0, kMaxLongTermPics);
    for (std::uint32_t i = 0; i < from_sps + own && !r.failed(); ++i) {
      if (i < from_sps) {
        if (sps.num_long_term_ref_pics_sps > 1) r.skip(ceil_log2(sps.num_long_term_ref_pics_sps));  // lt_idx_sps
      } else {
        r.skip(sps.poc_lsb_bits);  // poc_lsb_lt
        r.skip(1);                 // used_by_curr_pic_lt_flag
      }
      if (r.flag()) r.skip_ue();  // delta_poc_msb_present_flag, delta_poc_msb_cycle_lt
    }
  }
  if (sps.temporal_mvp) r.skip(1);  // slice_temporal_mvp_enabled_flag
}

// From the SAO flags to the end of the header extension.
void skip_filters_and_extension(BitReader& r, const SpsInfo& sps, const PpsInfo& pps) {
  bool sao = false;
  if (sps.sao) {
    sao = r.flag();
    if (sps.chroma_array_type != 0) sao = r.flag() || sao;
  }
  r.skip_ue();  // slice_qp_delta
  if (pps.slice_chroma_qp_offsets_present) {
    r.skip_ue();
    r.skip_ue();
  }
  if (pps.chroma_qp_offset_list_enabled) r.skip(1);  // cu_chroma_qp_offset_enabled_flag
  bool deblocking_disabled = pps.deblocking_disabled;
  if (pps.deblocking_override_enabled && r.flag()) {  // deblocking_filter_override_flag
    deblocking_disabled = r.flag();
    if (!deblocking_disabled) {
      r.skip_ue();  // slice_beta_offset_div2
      r.skip_ue();  // slice_tc_offset_div2
    }
  }
  if (pps.loop_filter_across_slices && (sao || !deblocking_disabled)) r.skip(1);
  if (pps.slice_header_extension_present) r.skip(std::uint64_t{r.ue()} * 8);
}

// byte_alignment(): a 1 bit, then 0 bits up to the byte boundary. Checking
// it catches a header that was read with the wrong length.
bool aligned_after(const std::vector<std::uint8_t>& window, std::size_t header_end) {
  BitReader r(window);
  r.skip(header_end);
  if (!r.flag()) return false;
  while (r.position() % 8 != 0) {
    if (r.flag()) return false;
  }
  return !r.failed();
}

}  // namespace

std::optional<SliceHeader> parse_slice_header(std::span<const std::uint8_t> unit, std::uint8_t type,
                                              std::span<const PpsInfo> ppss, std::span<const SpsInfo> spss) {
  UnescapedNal window = unescape_nal_indexed(unit.first(std::min(unit.size(), kSliceHeaderWindow)));
  if (window.bytes.size() < 3) return std::nullopt;
  SliceHeader h;
  BitReader r(window.bytes);
  r.skip(16);
  const bool first = r.flag();
  h.no_output_of_prior_pics = r.flag();
  h.pps_id = r.ue();
  h.pps = first_with_id(ppss, h.pps_id, &PpsInfo::pps_id);
  if (r.failed() || !h.pps || h.pps->entry_points) return std::nullopt;
  h.sps = first_with_id(spss, h.pps->sps_id, &SpsInfo::sps_id);
  if (!h.sps || h.sps->separate_colour_plane || h.sps->width == 0) return std::nullopt;
  const SpsInfo& sps = *h.sps;
  const std::uint64_t width_ctbs = (std::uint64_t{sps.width} + sps.ctb_size - 1) / sps.ctb_size;
  const std::uint64_t height_ctbs = (std::uint64_t{sps.height} + sps.ctb_size - 1) / sps.ctb_size;
  std::uint64_t address = 0;
  if (!first) {
    if (h.pps->dependent_slice_segments_enabled && r.flag()) return std::nullopt;
    if (height_ctbs > std::numeric_limits<std::uint64_t>::max() / width_ctbs) return std::nullopt;
    const std::uint64_t ctbs = width_ctbs * height_ctbs;
    if (ctbs > 1) {
      const std::uint32_t bits = ceil_log2(ctbs);
      if (bits > 32) return std::nullopt;
      address = r.bits(bits);
    }
  }
  if (address % width_ctbs != 0) return std::nullopt;
  h.ctb_row = address / width_ctbs;
  h.copy_from = r.position();

  r.skip(h.pps->num_extra_slice_header_bits);
  if (r.ue() != kSliceTypeI) return std::nullopt;
  if (h.pps->output_flag_present) r.skip(1);  // pic_output_flag
  if (is_bla_or_cra(type)) skip_reference_sets(r, sps);
  skip_filters_and_extension(r, sps, *h.pps);
  if (r.failed()) return std::nullopt;
  h.header_end = r.position();
  const std::size_t data_byte = (h.header_end + 1 + 7) / 8;
  if (data_byte >= window.bytes.size() || !aligned_after(window.bytes, h.header_end)) return std::nullopt;
  h.data_start = window.escaped_index[data_byte];
  h.window = std::move(window.bytes);
  return h;
}

std::vector<std::uint8_t> rewrite_first_slice(std::span<const std::uint8_t> unit, const SliceHeader& h) {
  BitWriter w;
  w.copy_bits(h.window, 0, 16);
  w.bit(true);  // first_slice_segment_in_pic_flag
  w.bit(h.no_output_of_prior_pics);
  w.ue(h.pps_id);
  w.copy_bits(h.window, h.copy_from, h.header_end);
  w.stop_and_align();
  std::vector<std::uint8_t> out = escape_nal(w.bytes());
  out.insert(out.end(), unit.begin() + static_cast<std::ptrdiff_t>(h.data_start), unit.end());
  return out;
}

std::optional<std::vector<std::uint8_t>> rewrite_sps_height(const SpsInfo& sps, std::uint32_t height) {
  const auto last = std::find_if(sps.unit.rbegin(), sps.unit.rend(), [](std::uint8_t b) { return b != 0; });
  if (last == sps.unit.rend()) return std::nullopt;
  const std::size_t byte = static_cast<std::size_t>(sps.unit.rend() - last) - 1;
  int lowest = 0;
  while (((*last >> lowest) & 1) == 0) ++lowest;
  const std::size_t stop_bit = byte * 8 + static_cast<std::size_t>(7 - lowest);
  if (stop_bit < sps.after_window) return std::nullopt;
  BitWriter w;
  w.copy_bits(sps.unit, 0, sps.width_position);
  w.ue(sps.width);
  w.ue(height);
  w.bit(false);  // conformance_window_flag
  w.copy_bits(sps.unit, sps.after_window, stop_bit);
  w.stop_and_align();
  // A set whose fields ran into its trailing bytes reads differently once
  // cut at its stop bit: a strip is only made of a set that reads back.
  const std::optional<SpsInfo> again = parse_sps(w.bytes());
  if (!again || again->height != height || again->width != sps.width) return std::nullopt;
  return escape_nal(w.bytes());
}

}  // namespace palomerine::thumbs
