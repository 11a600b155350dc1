// decoder.h: `Decoder`, one FFmpeg decoder that turns a single compressed
// keyframe into one picture, and `DecodedFrame`, the picture's planes, layout
// and colour description. Every keyframe is decoded on its own: the decoder is
// flushed before each packet and drained after it, so no picture depends on
// another and nothing stays buffered in FFmpeg. A `Decoder` belongs to one
// thread at a time (the render thread, or one strip worker); several run at
// once and share only the loaded FFmpeg entry points.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/result.h"

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace palomerine::thumbs {

struct FfmpegApi;

struct DecoderOptions {
  std::int32_t threads = 1;  // FFmpeg's slice threads for one picture
  bool skip_loop_filter = false;
  bool fast = false;
};

// Colour values are FFmpeg's enumeration numbers (ITU-T H.273 code points);
// 2 means unspecified for primaries, transfer and matrix, 0 for the range.
struct DecodedFrame {
  // Planes: luma, Cb, Cr. Valid until the next decode on the same Decoder.
  const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  std::optional<std::string> pixel_format;  // FFmpeg's name, absent when it has none
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bit_depth = 8;
  std::int32_t chroma_shift_x = 0;  // log2 of the horizontal chroma subsampling
  std::int32_t chroma_shift_y = 0;
  bool planar_yuv = false;  // the format name was understood (see parse_pixel_format)
  std::int32_t strides[3] = {0, 0, 0};  // bytes per row of each plane
  std::int32_t range = 0;
  std::int32_t primaries = 2;
  std::int32_t transfer = 2;
  std::int32_t matrix = 2;
};

// What a planar little-endian YUV format name says about its samples.
struct PixelLayout {
  std::int32_t bit_depth = 8;
  std::int32_t chroma_shift_x = 0;
  std::int32_t chroma_shift_y = 0;
};
// "yuv420p" gives 8 bits with shifts 1 and 1, "yuvj422p" 8 bits with 1 and 0,
// "yuv420p10le" 10 bits; none for any other name ("nv12", "gray",
// "yuva420p", "yuv420p10be").
std::optional<PixelLayout> parse_pixel_format(std::string_view name);

class Decoder {
 public:
  // Opens FFmpeg's decoder `name` ("h264", "hevc", "libdav1d", "vp9",
  // "mpeg2video"). Fails with FFmpeg's load failure text, "no decoder NAME",
  // "out of memory" or FFmpeg's error text for the open. Loads FFmpeg on the
  // process's first call.
  static base::Result<Decoder, std::string> open(std::string_view name, const DecoderOptions& options);

  Decoder(Decoder&& other) noexcept;
  Decoder& operator=(Decoder&& other) noexcept;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder();

  // Decodes one complete picture (for H.264 and HEVC an Annex B access unit
  // with its parameter sets in front). The frame is borrowed from the decoder.
  // A failure leaves the decoder usable for the next keyframe.
  base::Result<const DecodedFrame*, std::string> decode(std::span<const std::uint8_t> packet);

 private:
  Decoder() = default;
  void release();

  const FfmpegApi* api_ = nullptr;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  DecodedFrame decoded_;
};

}  // namespace palomerine::thumbs
