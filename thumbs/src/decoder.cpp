// decoder.cpp: one keyframe in, one picture out, through FFmpeg's send and
// receive calls.
#include "thumbs/src/decoder.h"

#include <climits>
#include <cstring>
#include <utility>

#include "base/src/number_text.h"
#include "base/src/utf8.h"
#include "thumbs/src/ffmpeg_api.h"

namespace palomerine::thumbs {
namespace {

// FFmpeg's bitstream readers may read this far past the end of their input.
constexpr std::size_t kPacketPadding = 64;

// The shifts are powers of two: 411 has shift_x 2, so 1920 luma columns go with 480 chroma
// columns.
struct ChromaLayout {
  std::string_view digits;
  std::int32_t shift_x;
  std::int32_t shift_y;
};
constexpr ChromaLayout kChromaLayouts[] = {
    {"420", 1, 1}, {"422", 1, 0}, {"444", 0, 0}, {"440", 0, 1}, {"411", 2, 0}, {"410", 2, 2},
};

// The sums of the downscale hold 16 samples of at most 16 bits each.
constexpr std::int32_t kMaxBitDepth = 16;

// 1 to 16, with an optional "+"; any other depth, a negative one too, is none.
std::optional<std::int32_t> parse_depth(std::string_view text) {
  const auto depth = base::read_decimal_up_to(text, kMaxBitDepth, base::PlusSign::Allowed);
  if (!depth || *depth < 1) return std::nullopt;
  return static_cast<std::int32_t>(*depth);
}

// A failed query gives 0, which choose_colour_description takes as unknown for every field, so the
// container's value is used.
std::int32_t read_colour_option(const FfmpegApi& api, AVCodecContext* context, const char* name) {
  std::int64_t value = 0;
  if (api.av_opt_get_int(context, name, 0, &value) < 0) return 0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));  // the low 32 bits
}

// FFmpeg's text for a (negative) error code, made valid UTF-8.
std::string ffmpeg_error_text(const FfmpegApi& api, int code) {
  // Zeroed first and measured with strnlen, so the text ends inside the buffer whatever the call
  // wrote.
  char buffer[256] = {};
  (void)api.av_strerror(code, buffer, sizeof buffer);
  return base::to_valid_utf8(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
}

}  // namespace

// Accepts "yuv" or "yuvj", three layout digits, "p", and then nothing or a depth with "le".
// "yuv420p10le" gives shifts 1, 1 and depth 10; "yuv420p10be" and "nv12" give none.
std::optional<PixelLayout> parse_pixel_format(std::string_view name) {
  if (!base::is_valid_utf8(name)) return std::nullopt;
  std::string_view rest;
  // "yuvj" has to be tried before "yuv", which it also starts with; otherwise the "j" would stay
  // in `rest` and push the "p" out of place.
  if (name.starts_with("yuvj")) {
    rest = name.substr(4);
  } else if (name.starts_with("yuv")) {
    rest = name.substr(3);
  } else {
    return std::nullopt;
  }
  const std::size_t p = rest.find('p');
  // Exactly three characters must stand before the "p". An alpha format such as "yuva420p" leaves
  // "a420p", with the "p" at 4, and is turned down.
  if (p != 3) return std::nullopt;
  PixelLayout layout;
  bool known = false;
  for (const ChromaLayout& row : kChromaLayouts) {
    if (rest.substr(0, 3) == row.digits) {
      layout.chroma_shift_x = row.shift_x;
      layout.chroma_shift_y = row.shift_y;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  std::string_view depth = rest.substr(p + 1);
  // A name without a depth, such as "yuv420p", keeps the default bit_depth of PixelLayout.
  if (depth.empty()) return layout;
  if (!depth.ends_with("le")) return std::nullopt;
  depth.remove_suffix(2);
  std::optional<std::int32_t> bits = parse_depth(depth);
  if (!bits) return std::nullopt;
  layout.bit_depth = *bits;
  return layout;
}

base::Result<Decoder, std::string> Decoder::open(std::string_view name, const DecoderOptions& options) {
  base::Result<const FfmpegApi*, std::string> loaded = ffmpeg_api();
  if (!loaded.has_value()) return base::unexpected(loaded.error());
  const FfmpegApi& api = *loaded.value();

  const std::string c_name(name);
  // A name with a zero byte inside is never looked up, because c_str() would end there and could
  // match a different, shorter name.
  const AVCodec* codec =
      c_name.find('\0') == std::string::npos ? api.avcodec_find_decoder_by_name(c_name.c_str()) : nullptr;
  if (!codec) return base::unexpected("no decoder " + c_name);

  Decoder decoder;
  // Set before the allocations, because release() does nothing without it. From here on each early
  // return frees whatever was allocated through the destructor.
  decoder.api_ = &api;
  decoder.context_ = api.avcodec_alloc_context3(codec);
  decoder.packet_ = api.av_packet_alloc();
  decoder.frame_ = api.av_frame_alloc();
  if (!decoder.context_ || !decoder.packet_ || !decoder.frame_) return base::unexpected(std::string("out of memory"));

  // Slice threading is asked for because frame threading holds pictures back, while decode() wants
  // its picture from a single packet. With film_grain exported as side data, a decoder that
  // supports this leaves the grain out of the picture.
  AVDictionary* dict = nullptr;
  (void)api.av_dict_set(&dict, "threads", base::integer_text(options.threads).c_str(), 0);
  (void)api.av_dict_set(&dict, "thread_type", "slice", 0);
  (void)api.av_dict_set(&dict, "flags", "+low_delay", 0);
  (void)api.av_dict_set(&dict, "export_side_data", "film_grain", 0);
  if (options.skip_loop_filter) (void)api.av_dict_set(&dict, "skip_loop_filter", "all", 0);
  if (options.fast) (void)api.av_dict_set(&dict, "flags2", "+fast", 0);
  // Everything the decoder needs arrives in the packets: no extradata, no size hint.
  const int opened = api.avcodec_open2(decoder.context_, codec, &dict);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed here, before
  // the result is checked, on success and failure alike.
  api.av_dict_free(&dict);
  if (opened < 0) return base::unexpected(ffmpeg_error_text(api, opened));
  return decoder;
}

// The source is left without an api_, so its destructor frees nothing. The plane pointers in
// decoded_ stay valid, since the frame they point into moves along by pointer.
Decoder::Decoder(Decoder&& other) noexcept
    : api_(std::exchange(other.api_, nullptr)),
      context_(std::exchange(other.context_, nullptr)),
      packet_(std::exchange(other.packet_, nullptr)),
      frame_(std::exchange(other.frame_, nullptr)),
      decoded_(std::exchange(other.decoded_, DecodedFrame{})) {}

Decoder& Decoder::operator=(Decoder&& other) noexcept {
  // Without this test a self-move would free the very objects it is about to take.
  if (this != &other) {
    release();
    api_ = std::exchange(other.api_, nullptr);
    context_ = std::exchange(other.context_, nullptr);
    packet_ = std::exchange(other.packet_, nullptr);
    frame_ = std::exchange(other.frame_, nullptr);
    decoded_ = std::exchange(other.decoded_, DecodedFrame{});
  }
  return *this;
}

Decoder::~Decoder() { release(); }

// Clearing api_ at the end makes a second call harmless; a null api_ also marks a moved-from
// decoder.
void Decoder::release() {
  if (!api_) return;
  if (context_) api_->avcodec_free_context(&context_);
  if (packet_) api_->av_packet_free(&packet_);
  if (frame_) api_->av_frame_free(&frame_);
  api_ = nullptr;
}

// The result points at decoded_, and its planes at memory owned by frame_. Both hold only until
// the next decode() on this decoder, or until it is moved or destroyed, so the caller must be done
// with the samples by then.
base::Result<const DecodedFrame*, std::string> Decoder::decode(std::span<const std::uint8_t> bytes) {
  const FfmpegApi& api = *api_;
  api.av_frame_unref(frame_);
  // The unref above may have freed the old picture. Clearing the pointers keeps a failed decode
  // from leaving them aimed at it.
  decoded_.planes[0] = decoded_.planes[1] = decoded_.planes[2] = nullptr;
  // The drain at the end of the previous call left the codec at end of stream, where it takes no
  // more packets until it is flushed. This also drops any picture still waiting inside.
  api.avcodec_flush_buffers(context_);

  // The packet length travels as an int; no keyframe comes near it.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX) - kPacketPadding) {
    return base::unexpected(std::string("packet too large"));
  }
  // The buffer must come from av_malloc, because the packet takes it over and frees it with
  // FFmpeg's own allocator.
  auto* buffer = static_cast<std::uint8_t*>(api.av_malloc(bytes.size() + kPacketPadding));
  if (!buffer) return base::unexpected(std::string("out of memory"));
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  std::memset(buffer + bytes.size(), 0, kPacketPadding);
  // Ownership passes to the packet only on success; on failure the buffer is still ours to free.
  if (const int attached = api.av_packet_from_data(packet_, buffer, static_cast<int>(bytes.size())); attached < 0) {
    api.av_free(buffer);
    return base::unexpected(ffmpeg_error_text(api, attached));
  }
  const int sent = api.avcodec_send_packet(context_, packet_);
  // The codec keeps its own reference to what it needs, so ours is dropped before the result is
  // checked and goes on both paths.
  api.av_packet_unref(packet_);
  if (sent < 0) return base::unexpected(ffmpeg_error_text(api, sent));
  (void)api.avcodec_send_packet(context_, nullptr);  // drain: the picture comes out now
  // One picture is taken per call. A packet that yields none ends here too, as an error with
  // FFmpeg's text.
  if (const int received = api.avcodec_receive_frame(context_, frame_); received < 0) {
    return base::unexpected(ffmpeg_error_text(api, received));
  }

  // These five members sit at the same places in every FFmpeg this program
  // loads; everything else is asked for through calls.
  DecodedFrame& out = decoded_;
  // Pointers only, no samples are copied. Strides are in bytes, so they do not equal the width in
  // samples at higher bit depths.
  for (int i = 0; i < 3; ++i) {
    out.planes[i] = frame_->data[i];
    out.strides[i] = frame_->linesize[i];
  }
  out.width = frame_->width;
  out.height = frame_->height;
  const char* format_name = api.av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame_->format));
  out.pixel_format = format_name ? std::optional<std::string>(format_name) : std::nullopt;
  // A format that does not parse is not an error here: the picture is returned with planar_yuv
  // false and 8 bits and zero shifts as placeholders, so planar_yuv has to be checked before those
  // are used.
  const std::optional<PixelLayout> layout =
      out.pixel_format ? parse_pixel_format(*out.pixel_format) : std::nullopt;
  out.planar_yuv = layout.has_value();
  out.bit_depth = layout ? layout->bit_depth : 8;
  out.chroma_shift_x = layout ? layout->chroma_shift_x : 0;
  out.chroma_shift_y = layout ? layout->chroma_shift_y : 0;
  // The stream's colour description lives in the codec context.
  out.range = read_colour_option(api, context_, "color_range");
  out.primaries = read_colour_option(api, context_, "color_primaries");
  out.transfer = read_colour_option(api, context_, "color_trc");
  out.matrix = read_colour_option(api, context_, "colorspace");
  return &decoded_;
}

}  // namespace palomerine::thumbs
