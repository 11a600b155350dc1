// hevc_split.h: `split_hevc_keyframe`, which turns an HEVC keyframe whose
// encoder cut it into slices along rows of coding tree blocks into strips:
// standalone pictures, each one slice high, that fresh decoders decode in
// parallel. Each strip carries the keyframe's VPS units, an SPS rewritten to
// the strip's height without conformance window, the slice's PPS and the slice
// rewritten as the first of its picture. The caller places the decoded strips
// at their rows and applies the conformance window itself. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace palomerine::thumbs {

struct StripPacket {
  std::vector<std::uint8_t> packet;  // Annex B, four-byte start codes
  std::uint32_t first_row = 0;       // luma row of the whole picture
  std::uint32_t rows = 0;            // luma rows the strip really covers
};

// Sizes and crops in luma samples.
struct HevcSplit {
  std::vector<StripPacket> strips;  // top to bottom
  std::uint32_t display_width = 0;
  std::uint32_t display_height = 0;
  std::uint32_t crop_left = 0;
  std::uint32_t crop_top = 0;
  std::uint32_t chroma_shift_x = 0;
  std::uint32_t chroma_shift_y = 0;
};

// `keyframe` is one access unit in Annex B form, the codec configuration's
// parameter sets first. Nothing, and the keyframe is decoded whole, when it
// holds fewer than two slice segments or anything the strips cannot carry:
// slices of a picture that is not random access, unreadable parameter sets or
// slice headers, tiles, wavefront parallel processing, dependent or non-I
// slices, slices not starting a row of coding tree blocks or not in rising row
// order, a conformance window as large as the picture, or strips that would
// together outgrow the keyframe by more than kSplitGrowthLimit bytes.
std::optional<HevcSplit> split_hevc_keyframe(std::span<const std::uint8_t> keyframe);

// The parameter sets repeated in every strip are small; a keyframe whose
// strips would need more than this beyond its own size is not split.
constexpr std::uint64_t kSplitGrowthLimit = 4 * 1024 * 1024;

}  // namespace palomerine::thumbs
