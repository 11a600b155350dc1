// box_scaler.cpp: sample positions and the accumulation kernels.
#include "thumbs/src/box_scaler.h"

#include <algorithm>
#include <cstring>

#include "base/src/panic.h"
#include "thumbs/src/decoder.h"

namespace palomerine::thumbs {
namespace {

// More samples add little to a thumbnail and cost reads.
constexpr std::uint32_t kMaxSamples = 4;

PlaneResampler build_plane_resampler(const SourceGeometry& g, std::uint32_t sx, std::uint32_t sy,
                                     std::uint32_t out_width, std::uint32_t out_height, std::uint64_t samples) {
  const std::uint64_t plane_width = (g.width + (std::uint64_t{1} << sx) - 1) >> sx;
  const std::uint64_t plane_height = (g.height + (std::uint64_t{1} << sy) - 1) >> sy;
  std::uint64_t n = 1;
  if (samples != 0) {
    n = std::min({samples, std::max<std::uint64_t>(plane_height / out_height, 1),
                  std::max<std::uint64_t>(plane_width / out_width, 1), std::uint64_t{kMaxSamples}});
  }
  PlaneResampler plane;
  plane.n = static_cast<std::uint32_t>(n);
  plane.shift_y = sy;
  plane.xs = box_sample_positions(plane_width, out_width, plane.n, g.offset_x >> sx);
  plane.ys = box_sample_positions(plane_height, out_height, plane.n, g.offset_y >> sy);
  plane.sums.assign(std::size_t{out_width} * out_height, 0);
  return plane;
}

template <class Sample>
Sample load(const std::uint8_t* row, std::uint32_t x) {
  Sample value;
  std::memcpy(&value, row + std::size_t{x} * sizeof(Sample), sizeof(Sample));
  return value;
}

// One kernel per samples-per-axis and sample width, so the inner loop has a
// fixed length.
template <std::uint32_t N, class Sample>
void box_accumulate(PlaneResampler& plane, std::uint32_t out_width, const std::uint8_t* base, std::int64_t stride,
                    std::uint64_t r0, std::uint64_t count) {
  const auto lo = std::lower_bound(plane.ys.begin(), plane.ys.end(), r0);
  const auto hi = std::lower_bound(lo, plane.ys.end(), r0 + count);
  for (auto it = lo; it != hi; ++it) {
    const std::size_t out_row = static_cast<std::size_t>(it - plane.ys.begin()) / N;
    const std::uint8_t* row = base + static_cast<std::int64_t>(*it - r0) * stride;
    std::uint32_t* sums = plane.sums.data() + out_row * out_width;
    const std::uint32_t* xs = plane.xs.data();
    for (std::uint32_t j = 0; j < out_width; ++j, xs += N) {
      std::uint32_t sum = 0;
      for (std::uint32_t k = 0; k < N; ++k) sum += load<Sample>(row, xs[k]);
      sums[j] += sum;
    }
  }
}

template <class Sample>
void accumulate(PlaneResampler& plane, std::uint32_t out_width, const std::uint8_t* base, std::int64_t stride,
                std::uint64_t r0, std::uint64_t count) {
  switch (plane.n) {
    case 1: return box_accumulate<1, Sample>(plane, out_width, base, stride, r0, count);
    case 2: return box_accumulate<2, Sample>(plane, out_width, base, stride, r0, count);
    case 3: return box_accumulate<3, Sample>(plane, out_width, base, stride, r0, count);
    case 4: return box_accumulate<4, Sample>(plane, out_width, base, stride, r0, count);
  }
  base::panic("samples per axis out of range");
}

// Every sample the positions name lies inside the frame's planes.
bool fits(const BoxScaler& scaler, const DecodedFrame& frame, std::int32_t bytes_per_sample) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  for (int p = 0; p < 3; ++p) {
    const std::int32_t sx = p == 0 ? 0 : frame.chroma_shift_x;
    const std::uint64_t plane_width = (std::uint64_t(frame.width) + (1u << sx) - 1) >> sx;
    const PlaneResampler& plane = scaler.planes[p];
    if (!frame.planes[p] || plane.xs.empty()) return false;
    if (plane.xs.back() >= plane_width) return false;  // xs ascend: the last is the largest
    if (frame.strides[p] < 0 || std::uint64_t(frame.strides[p]) < plane_width * bytes_per_sample) return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint32_t> box_sample_positions(std::uint64_t size, std::uint32_t out, std::uint32_t n,
                                                std::uint64_t offset) {
  std::vector<std::uint32_t> positions;
  positions.reserve(std::size_t{out} * n);
  for (std::uint64_t d = 0; d < out; ++d) {
    const std::uint64_t start = size * d / out;
    const std::uint64_t end = size * (d + 1) / out;
    const std::uint64_t span = std::max(start + 1, end) - start;
    for (std::uint64_t k = 0; k < n; ++k) {
      positions.push_back(static_cast<std::uint32_t>(start + offset + (2 * k + 1) * span / (2 * n)));
    }
  }
  return positions;
}

BoxScaler setup_scaler(const SourceGeometry& geometry, std::uint32_t out_width, std::uint32_t out_height,
                       std::uint64_t samples) {
  PALOMERINE_INVARIANT(out_width > 0 && out_height > 0);
  BoxScaler scaler;
  scaler.planes[0] = build_plane_resampler(geometry, 0, 0, out_width, out_height, samples);
  for (int p = 1; p < 3; ++p) {
    scaler.planes[p] = build_plane_resampler(geometry, geometry.chroma_shift_x, geometry.chroma_shift_y, out_width,
                                             out_height, samples);
  }
  scaler.out_width = out_width;
  scaler.out_height = out_height;
  return scaler;
}

base::Failure convert_frame(BoxScaler& scaler, const DecodedFrame& frame, std::uint64_t first, std::uint64_t count) {
  if (!frame.planar_yuv) return "unsupported pixel format " + frame.pixel_format.value_or("?");
  const bool wide = frame.bit_depth > 8;
  if (!fits(scaler, frame, wide ? 2 : 1)) return std::string("picture smaller than its geometry");
  scaler.bit_depth = frame.bit_depth;
  if (!scaler.colour_taken) {
    scaler.matrix = frame.matrix;
    scaler.range = frame.range;
    scaler.transfer = frame.transfer;
    scaler.primaries = frame.primaries;
    scaler.colour_taken = true;
  }
  const std::uint64_t rows = std::min<std::uint64_t>(count, std::uint64_t(frame.height));
  const std::uint32_t sy = static_cast<std::uint32_t>(frame.chroma_shift_y);
  for (int p = 0; p < 3; ++p) {
    const std::uint64_t r0 = p == 0 ? first : first >> sy;
    const std::uint64_t c = p == 0 ? rows : (rows + (std::uint64_t{1} << sy) - 1) >> sy;
    if (wide) {
      accumulate<std::uint16_t>(scaler.planes[p], scaler.out_width, frame.planes[p], frame.strides[p], r0, c);
    } else {
      accumulate<std::uint8_t>(scaler.planes[p], scaler.out_width, frame.planes[p], frame.strides[p], r0, c);
    }
  }
  return std::nullopt;
}

}  // namespace palomerine::thumbs
