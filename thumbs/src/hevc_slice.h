// hevc_slice.h: the header of one HEVC slice segment of a random-access
// picture, read as far as the slice data, and its rewriting as the first
// slice of a picture of its own. The strip splitter's building blocks. Pure;
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "thumbs/src/hevc_params.h"

namespace palomerine::thumbs {

// Only this much of a slice unit is unescaped and read: headers are short,
// and the slice data behind them is copied untouched.
constexpr std::size_t kSliceHeaderWindow = 1024;

struct SliceHeader {
  std::vector<std::uint8_t> window;  // the unescaped first bytes of the unit
  const PpsInfo* pps = nullptr;
  const SpsInfo* sps = nullptr;
  std::uint32_t pps_id = 0;
  bool no_output_of_prior_pics = false;
  std::uint64_t ctb_row = 0;     // of slice_segment_address
  std::size_t copy_from = 0;     // the bit after slice_segment_address
  std::size_t header_end = 0;    // the bit where byte_alignment() begins
  std::size_t data_start = 0;    // the index in the escaped unit where the slice data begins
};

// `unit` is an escaped slice unit of nal_unit_type `type` (16 to 21); the PPS
// and SPS are looked up by id among `ppss` and `spss`, the first of each id.
// Nothing when the header cannot be read, or the slice is one the splitter
// refuses: an unknown PPS or SPS, tiles or wavefront parallel processing,
// separate colour planes, a picture width of 0, a dependent slice segment,
// not an I slice, or a start inside a row of coding tree blocks.
std::optional<SliceHeader> parse_slice_header(std::span<const std::uint8_t> unit, std::uint8_t type,
                                              std::span<const PpsInfo> ppss, std::span<const SpsInfo> spss);

// The slice as the first slice of its picture, escaped, without start code:
// the address and dependent flag go, everything else stays as it was.
std::vector<std::uint8_t> rewrite_first_slice(std::span<const std::uint8_t> unit, const SliceHeader& header);

// The SPS for a picture `height` luma rows high without conformance window,
// escaped; nothing when its unit has no stop bit behind the window fields.
std::optional<std::vector<std::uint8_t>> rewrite_sps_height(const SpsInfo& sps, std::uint32_t height);

}  // namespace palomerine::thumbs
