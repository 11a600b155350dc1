// jpeg.h: a thumbnail's bytes as a baseline JFIF file (version 1.02), kept in
// memory. Any thread; the render thread calls it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/src/result.h"

namespace palomerine::thumbs {

// `pixels` holds width x height interleaved full-range Y, Cb, Cr triples, row
// by row; they go in as they are, with no colour conversion. Below quality 90
// chroma is subsampled 2 x 2, from 90 up not at all. Fails ("jpeg: " and the
// encoder's text) only on a zero or oversized size or a short buffer.
base::Result<std::vector<std::uint8_t>, std::string> encode_jpeg(std::span<const std::uint8_t> pixels,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::uint8_t quality);

}  // namespace palomerine::thumbs
