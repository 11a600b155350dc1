// hevc_split.cpp: collecting the keyframe's units, the strips' rows and
// their packets.
#include "thumbs/src/hevc_split.h"

#include <algorithm>

#include "thumbs/src/hevc_params.h"
#include "thumbs/src/hevc_slice.h"
#include "thumbs/src/nal_units.h"

namespace palomerine::thumbs {
namespace {

constexpr std::uint8_t kVps = 32;
constexpr std::uint8_t kSps = 33;
constexpr std::uint8_t kPps = 34;
constexpr std::uint8_t kFirstRandomAccess = 16;  // BLA_W_LP
constexpr std::uint8_t kLastRandomAccess = 21;   // CRA_NUT
constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
// Room in a strip's packet beyond its slice, for its parameter sets.
constexpr std::size_t kPacketSlack = 256;

struct Slice {
  std::uint8_t type = 0;
  std::span<const std::uint8_t> unit;
};

// The layer-0 units of the keyframe, sorted by kind; false when a unit ends
// the split.
struct Units {
  std::vector<std::span<const std::uint8_t>> vps;
  std::vector<SpsInfo> spss;
  std::vector<PpsInfo> ppss;
  std::vector<Slice> slices;
};

bool collect(std::span<const std::uint8_t> keyframe, Units& units) {
  for (std::span<const std::uint8_t> unit : split_nal_units(keyframe)) {
    if (unit.size() < 3 || (unit[0] & 1) != 0 || unit[1] >= 8) continue;  // too short, or another layer
    const std::uint8_t type = (unit[0] >> 1) & 0x3f;
    if (type == kVps) {
      units.vps.push_back(unit);
    } else if (type == kSps) {
      std::optional<SpsInfo> sps = parse_sps(unescape_nal(unit));
      if (!sps) return false;
      units.spss.push_back(std::move(*sps));
    } else if (type == kPps) {
      std::optional<PpsInfo> pps = parse_pps(unit);
      if (!pps) return false;
      units.ppss.push_back(*pps);
    } else if (type >= kFirstRandomAccess && type <= kLastRandomAccess) {
      units.slices.push_back({type, unit});
    } else if (type < kFirstRandomAccess) {
      return false;  // a picture that needs others
    }
  }
  return true;
}

void append_unit(std::vector<std::uint8_t>& packet, std::span<const std::uint8_t> unit) {
  packet.insert(packet.end(), std::begin(kStartCode), std::end(kStartCode));
  packet.insert(packet.end(), unit.begin(), unit.end());
}

// The window's offsets in luma samples; false when they leave no picture.
bool apply_window(const SpsInfo& sps, HevcSplit& split) {
  const std::uint64_t left = std::uint64_t{sps.conf_left} << sps.chroma_shift_x;
  const std::uint64_t across = (std::uint64_t{sps.conf_left} + sps.conf_right) << sps.chroma_shift_x;
  const std::uint64_t top = std::uint64_t{sps.conf_top} << sps.chroma_shift_y;
  const std::uint64_t down = (std::uint64_t{sps.conf_top} + sps.conf_bottom) << sps.chroma_shift_y;
  if (across >= sps.width || down >= sps.height) return false;
  split.display_width = static_cast<std::uint32_t>(sps.width - across);
  split.display_height = static_cast<std::uint32_t>(sps.height - down);
  split.crop_left = static_cast<std::uint32_t>(left);
  split.crop_top = static_cast<std::uint32_t>(top);
  split.chroma_shift_x = sps.chroma_shift_x;
  split.chroma_shift_y = sps.chroma_shift_y;
  return true;
}

}  // namespace

std::optional<HevcSplit> split_hevc_keyframe(std::span<const std::uint8_t> keyframe) {
  Units units;
  if (!collect(keyframe, units) || units.slices.size() < 2) return std::nullopt;

  std::vector<SliceHeader> headers;
  headers.reserve(units.slices.size());
  for (const Slice& slice : units.slices) {
    std::optional<SliceHeader> header = parse_slice_header(slice.unit, slice.type, units.ppss, units.spss);
    if (!header || (!headers.empty() && header->sps != headers.front().sps)) return std::nullopt;
    headers.push_back(std::move(*header));
  }
  const SpsInfo& sps = *headers.front().sps;
  HevcSplit split;
  if (!apply_window(sps, split)) return std::nullopt;

  // Rows: each strip runs to the next one's first row, the last to the
  // picture's end; every strip but the last is declared as high as the
  // highest of them, so that those strips share one SPS.
  std::vector<std::uint64_t> first_rows;
  for (const SliceHeader& h : headers) first_rows.push_back(h.ctb_row * sps.ctb_size);
  first_rows.push_back(sps.height);
  if (first_rows.front() != 0) return std::nullopt;  // the picture's top rows have no slice
  std::uint64_t max_row_step = 0;
  for (std::size_t i = 0; i + 1 < first_rows.size(); ++i) {
    if (first_rows[i + 1] <= first_rows[i]) return std::nullopt;
    if (i + 2 < first_rows.size()) max_row_step = std::max(max_row_step, first_rows[i + 1] - first_rows[i]);
  }
  const std::uint32_t last_rows = static_cast<std::uint32_t>(first_rows[headers.size()] - first_rows[headers.size() - 1]);
  const std::optional<std::vector<std::uint8_t>> step_sps = rewrite_sps_height(sps, static_cast<std::uint32_t>(max_row_step));
  const std::optional<std::vector<std::uint8_t>> last_sps = rewrite_sps_height(sps, last_rows);
  if (!step_sps || !last_sps) return std::nullopt;

  std::uint64_t vps_bytes = 0;
  for (const auto& vps : units.vps) vps_bytes += vps.size() + sizeof kStartCode;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const bool last = i + 1 == headers.size();
    const std::vector<std::uint8_t>& strip_sps = last ? *last_sps : *step_sps;
    const std::span<const std::uint8_t> pps = headers[i].pps->unit;
    total += vps_bytes + strip_sps.size() + pps.size() + units.slices[i].unit.size() + 3 * sizeof kStartCode;
    if (total > keyframe.size() + kSplitGrowthLimit) return std::nullopt;

    StripPacket strip;
    strip.first_row = static_cast<std::uint32_t>(first_rows[i]);
    strip.rows = static_cast<std::uint32_t>(first_rows[i + 1] - first_rows[i]);
    const std::vector<std::uint8_t> slice = rewrite_first_slice(units.slices[i].unit, headers[i]);
    strip.packet.reserve(slice.size() + kPacketSlack);
    for (const auto& vps : units.vps) append_unit(strip.packet, vps);
    append_unit(strip.packet, strip_sps);
    append_unit(strip.packet, pps);
    append_unit(strip.packet, slice);
    split.strips.push_back(std::move(strip));
  }
  return split;
}

}  // namespace palomerine::thumbs
