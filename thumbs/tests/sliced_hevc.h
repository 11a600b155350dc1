// sliced_hevc.h: HEVC keyframes cut into slices along rows of coding tree
// blocks, for the strip tests. x265 makes several slices per picture only
// together with wavefront parallel processing, which the splitter refuses, so
// each strip of the picture is encoded as a picture of its own (same width,
// same settings, a height that is a whole number of 64-row blocks except for
// the last), and the strips' slices are joined under the parameter sets of the
// whole picture's encode: every slice but the first gets its slice address
// written into its header. Intra prediction never reaches across a slice
// boundary, so the joined slices decode as they did alone. The joined
// keyframe's parameter sets must equal the strips' but for the size, which
// join_strips checks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "thumbs/src/bits.h"
#include "thumbs/src/hevc_params.h"
#include "thumbs/src/hevc_slice.h"
#include "thumbs/src/nal_units.h"

namespace palomerine::thumbs::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::uint8_t nal_type(std::span<const std::uint8_t> unit) { return (unit[0] >> 1) & 0x3f; }

inline void append_with_start_code(Bytes& out, std::span<const std::uint8_t> unit) {
  out.insert(out.end(), {0, 0, 0, 1});
  out.insert(out.end(), unit.begin(), unit.end());
}

struct SliceSource {
  std::uint8_t type = 0;
  Bytes unit;
  std::vector<SpsInfo> spss;
  std::vector<PpsInfo> ppss;
  Bytes pps_unit;
};

// The first slice and the parameter sets of one encoded picture.
inline SliceSource read_picture(const Bytes& stream) {
  SliceSource s;
  for (auto unit : split_nal_units(stream)) {
    const std::uint8_t type = nal_type(unit);
    if (type == 33) s.spss.push_back(*parse_sps(unescape_nal(unit)));
    if (type == 34 && s.pps_unit.empty()) s.pps_unit.assign(unit.begin(), unit.end());
    if (type >= 16 && type <= 21 && s.unit.empty()) {
      s.type = type;
      s.unit.assign(unit.begin(), unit.end());
    }
  }
  s.ppss.push_back(*parse_pps(s.pps_unit));
  return s;
}

// `strips` are whole encodes of the picture's strips in order, each starting
// at the CTB row in `ctb_rows`; `address_shift` moves every slice address but
// the first by that many blocks (a slice starting inside a row).
inline Bytes join_strips(const Bytes& whole, const std::vector<Bytes>& strips, const std::vector<std::uint32_t>& ctb_rows,
                         std::uint32_t address_shift = 0) {
  Bytes out;
  const SliceSource w = read_picture(whole);
  for (auto unit : split_nal_units(whole)) {
    if (nal_type(unit) >= 32 && nal_type(unit) <= 34) append_with_start_code(out, unit);
  }
  const SpsInfo& sps = w.spss.front();
  const std::uint64_t width_ctbs = (sps.width + sps.ctb_size - 1) / sps.ctb_size;
  const std::uint64_t height_ctbs = (sps.height + sps.ctb_size - 1) / sps.ctb_size;
  for (std::size_t k = 0; k < strips.size(); ++k) {
    SliceSource s = read_picture(strips[k]);
    EXPECT_EQ(s.pps_unit, w.pps_unit) << "strip " << k << " was encoded with other settings";
    s.ppss.front().unit = s.pps_unit;
    const std::optional<SliceHeader> h = parse_slice_header(s.unit, s.type, s.ppss, s.spss);
    if (!h) {
      ADD_FAILURE() << "strip " << k << ": slice header unreadable";
      return {};
    }
    if (k == 0) {
      append_with_start_code(out, s.unit);
      continue;
    }
    BitWriter bits;
    bits.copy_bits(h->window, 0, 16);
    bits.bit(false);  // first_slice_segment_in_pic_flag
    bits.bit(h->no_output_of_prior_pics);
    bits.ue(h->pps_id);
    if (h->pps->dependent_slice_segments_enabled) bits.bit(false);
    bits.bits(static_cast<std::uint32_t>(ctb_rows[k] * width_ctbs + address_shift), ceil_log2(width_ctbs * height_ctbs));
    bits.copy_bits(h->window, h->copy_from, h->header_end);
    bits.stop_and_align();
    Bytes slice = escape_nal(bits.bytes());
    slice.insert(slice.end(), s.unit.begin() + static_cast<std::ptrdiff_t>(h->data_start), s.unit.end());
    append_with_start_code(out, slice);
  }
  return out;
}

}  // namespace palomerine::thumbs::testing
