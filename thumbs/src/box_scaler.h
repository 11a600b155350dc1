// box_scaler.h: `BoxScaler`, the sparse box filter that shrinks a decoded
// keyframe to its thumbnail. Each output pixel of each plane sums n x n source
// samples spread evenly over the area it covers (n at most 4, usually 2), read
// from the Y, Cb and Cr planes as decoded, before any colour conversion; all
// three planes come out at the full output size. Rows may be fed in any number
// of pieces, which is how the strips of one picture decoded by different
// threads are joined. Made and read on the render thread; during the strip
// path the strip workers feed it one at a time under the owner's mutex.
#pragma once

#include <cstdint>
#include <vector>

#include "base/src/result.h"

namespace palomerine::thumbs {

struct DecodedFrame;

// The picture the scaler will be fed, in luma samples; the offsets say where
// the visible picture starts inside the decoded one.
struct SourceGeometry {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t offset_x = 0;
  std::uint64_t offset_y = 0;
  std::uint32_t chroma_shift_x = 0;
  std::uint32_t chroma_shift_y = 0;
};

struct PlaneResampler {
  std::vector<std::uint32_t> xs;    // n source columns per output column, ascending
  std::vector<std::uint32_t> ys;    // n source rows per output row, ascending
  std::vector<std::uint32_t> sums;  // one per output pixel, row by row
  std::uint32_t n = 1;              // samples per axis
  std::uint32_t shift_y = 0;        // the plane's vertical chroma shift (0 for luma)
};

struct BoxScaler {
  PlaneResampler planes[3];  // Y, Cb, Cr
  std::uint32_t out_width = 0;
  std::uint32_t out_height = 0;
  // The colour description of the first picture fed in (FFmpeg's numbers).
  bool colour_taken = false;
  std::int32_t matrix = 0;
  std::int32_t range = 0;
  std::int32_t transfer = 0;
  std::int32_t primaries = 0;
  std::int32_t bit_depth = 8;  // of the samples last fed in
};

// `samples` is the wanted samples per axis; each plane gets at most that, at
// most 4, and never more than its own samples per output pixel. The output
// size must be at least 1 x 1.
BoxScaler setup_scaler(const SourceGeometry& geometry, std::uint32_t out_width, std::uint32_t out_height,
                       std::uint64_t samples);

// The n source positions of each of `out` output indexes over `size` source
// indexes: the centres of n equal parts of each output index's span, moved by
// `offset`.
std::vector<std::uint32_t> box_sample_positions(std::uint64_t size, std::uint32_t out, std::uint32_t n,
                                                std::uint64_t offset);

// Adds `count` rows of `frame`, the first of which is row `first` of the whole
// picture, into the sums. Fails, adding nothing, with "unsupported pixel format
// NAME" ("?" without a name) for anything but planar little-endian YUV, and
// with "picture smaller than its geometry" when a sample position lies outside
// the frame's planes.
base::Failure convert_frame(BoxScaler& scaler, const DecodedFrame& frame, std::uint64_t first, std::uint64_t count);

}  // namespace palomerine::thumbs
