// pixel_math.h: the two roundings every pixel step of the thumbnails shares.
// Pure; any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace palomerine::thumbs {

// Into 0..1; NaN becomes 0.
inline float clamp_unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// A byte value: add 0.5, clamp to 0..255, cut to an integer. NaN gives 0.
inline std::uint8_t to_byte(float v) {
  v += 0.5f;
  if (!(v > 0.0f)) return 0;
  return static_cast<std::uint8_t>(std::min(v, 255.0f));
}

}  // namespace palomerine::thumbs
