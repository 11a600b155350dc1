// dovi_rpu.h: reading the Dolby Vision RPU of a profile 5 HEVC keyframe into
// the `DoviRecord` its pictures are converted with: the reshaping curves of
// the three components and 21 colour numbers. Parts an RPU leaves out are
// carried over from the video's previous record. Render thread; pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "thumbs/src/dovi_curves.h"
#include "thumbs/src/dovi_reshape.h"

namespace palomerine::thumbs {

// What this program uses of one RPU.
struct ParsedRpu {
  RpuCoefficientFormat format;
  std::uint32_t bl_bit_depth = 0;  // of the base layer, 8 to 16
  // Absent when the RPU reuses an earlier mapping.
  std::optional<std::array<RpuComponentMapping, 3>> mapping;
  struct Display {
    std::array<std::int16_t, 9> ycc_to_rgb{};  // over 2^13
    std::array<std::uint32_t, 3> ycc_to_rgb_offsets{};  // over 2^28
    std::array<std::int16_t, 9> rgb_to_lms{};  // over 2^14
  };
  std::optional<Display> display;
};

// One NAL unit of type 62 as found in the keyframe, its two header bytes
// included. None when its prefix, type, CRC-32, trailing byte or any field is
// wrong or out of the format's limits, or when it needs a residual layer.
std::optional<ParsedRpu> parse_dovi_rpu(std::span<const std::uint8_t> nal);

// The record for a keyframe in Annex B form: from its first RPU unit, with
// what the RPU leaves out taken from `current`. None keeps `current` in force:
// no RPU, a rejected one, or one that needs a record there is none of.
std::optional<DoviRecord> read_rpu(std::span<const std::uint8_t> keyframe, const DoviRecord* current);

// CRC-32 as MPEG-2 computes it (polynomial 04C11DB7, most significant bit
// first, all ones to start, nothing XORed at the end); an RPU's bytes after
// its prefix, CRC included, give 0.
std::uint32_t crc32_mpeg2(std::span<const std::uint8_t> bytes);

// The 21 colour numbers of an RPU's display data.
DoviNumbers dovi_numbers(const ParsedRpu::Display& display);

}  // namespace palomerine::thumbs
