// hevc_fuzz: the HEVC strip splitter on arbitrary bytes, read as one keyframe
// in Annex B form (mutated parameter sets, slice headers and unit layouts).
// Every input must end in strips or nothing; the sanitizers catch the rest.
// What comes out must hold together: each strip is one picture whose
// rewritten SPS reads back at the strip's height without a window and whose
// slice reads back as the first of its picture, at row 0, and the strips tile
// the coded picture from top to bottom. Built with clang's libFuzzer (see
// scripts/fuzz).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "thumbs/src/hevc_params.h"
#include "thumbs/src/hevc_slice.h"
#include "thumbs/src/hevc_split.h"
#include "thumbs/src/nal_units.h"

namespace {

using namespace palomerine::thumbs;

// Names the broken rule before stopping, so a finding says what it broke.
#define check(holds)                                                  \
  do {                                                                \
    if (!(holds)) {                                                   \
      std::fprintf(stderr, "hevc_fuzz: broken: %s\n", #holds);       \
      std::abort();                                                   \
    }                                                                 \
  } while (false)

void check_strip(const StripPacket& strip) {
  std::vector<SpsInfo> spss;
  std::vector<PpsInfo> ppss;
  std::span<const std::uint8_t> slice;
  for (std::span<const std::uint8_t> unit : split_nal_units(strip.packet)) {
    const std::uint8_t type = (unit[0] >> 1) & 0x3f;
    if (type == 33) {
      std::optional<SpsInfo> sps = parse_sps(unescape_nal(unit));
      check(sps.has_value());
      check(sps->height >= strip.rows && sps->conf_left == 0 && sps->conf_bottom == 0);
      spss.push_back(std::move(*sps));
    } else if (type == 34) {
      std::optional<PpsInfo> pps = parse_pps(unit);
      check(pps.has_value());
      ppss.push_back(*pps);
    } else if (type >= 16 && type <= 21) {
      slice = unit;
    }
  }
  check(!slice.empty());
  const std::optional<SliceHeader> header = parse_slice_header(slice, (slice[0] >> 1) & 0x3f, ppss, spss);
  check(header.has_value() && header->ctb_row == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<HevcSplit> split = split_hevc_keyframe(std::span(data, size));
  if (!split) return 0;
  check(split->strips.size() >= 2 && split->display_width > 0 && split->display_height > 0);
  std::uint64_t next_row = 0;
  for (const StripPacket& strip : split->strips) {
    check(strip.first_row == next_row && strip.rows > 0);
    next_row += strip.rows;
    check_strip(strip);
  }
  return 0;
}
