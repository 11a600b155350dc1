// renderer.cpp: one keyframe to one JPEG.
#include "thumbs/src/renderer.h"

#include <algorithm>

#include "base/src/enum_names.h"
#include "base/src/number_text.h"
#include "base/src/saturating_cast.h"
#include "thumbs/src/box_scaler.h"
#include "thumbs/src/dovi_rpu.h"
#include "thumbs/src/hevc_split.h"
#include "thumbs/src/jpeg.h"

namespace palomerine::thumbs {
namespace {

// The one Dolby Vision profile whose base layer is not a picture of its own.
constexpr std::uint8_t kDoviReshapedProfile = 5;

// AV1 is listed by the name of its decoding library, the others by FFmpeg's own decoder names; the
// string goes to Decoder::open as it stands.
constexpr auto kDecoderNames = base::enum_rows<CodecKind>({{CodecKind::Avc, "h264"},
                                                           {CodecKind::Hevc, "hevc"},
                                                           {CodecKind::Av1, "libdav1d"},
                                                           {CodecKind::Vp9, "vp9"},
                                                           {CodecKind::Mpeg2, "mpeg2video"}});

// Opens the decoder when there is none, on the first whole keyframe and again after release_idle,
// so a decoder that cannot be opened fails a keyframe and not make_thumb_renderer. The next
// keyframe then tries again.
base::Result<const DecodedFrame*, std::string> decode_whole(ThumbRenderer& r, std::span<const std::uint8_t> packet) {
  if (!r.decoder) {
    auto opened = Decoder::open(decoder_name(r.codec),
                                {.threads = base::saturating_cast<std::int32_t>(r.strips),
                                 .skip_loop_filter = true,
                                 .fast = false});
    if (!opened.has_value()) return base::unexpected(std::move(opened).error());
    r.decoder.emplace(std::move(opened).value());
  }
  return r.decoder->decode(packet);
}

base::Result<BoxScaler, std::string> decode_whole_into_scaler(ThumbRenderer& r, std::span<const std::uint8_t> packet) {
  auto frame = decode_whole(r, packet);
  if (!frame.has_value()) return base::unexpected(std::move(frame).error());
  const DecodedFrame& f = *frame.value();
  // A negative size becomes 0 before the cast; -1 cast directly would be an enormous unsigned
  // width.
  const SourceGeometry geometry{std::uint64_t(std::max(f.width, 0)), std::uint64_t(std::max(f.height, 0)), 0, 0,
                                std::uint32_t(f.chroma_shift_x), std::uint32_t(f.chroma_shift_y)};
  BoxScaler scaler = setup_scaler(geometry, r.out_width, r.out_height, r.samples);
  // Rows 0 to height go in as one piece, since the whole picture is decoded here. A set Failure
  // holds the error text.
  if (base::Failure failure = convert_frame(scaler, f, 0, geometry.height)) return base::unexpected(std::move(*failure));
  return scaler;
}

// HEVC keyframes cut into slices go to the strip workers; everything else,
// and any keyframe the split refuses, is decoded whole.
base::Result<BoxScaler, std::string> decode_into_scaler(ThumbRenderer& r, std::span<const std::uint8_t> packet) {
  // With a single strip there is nothing to run in parallel, so the split is not even tried.
  if (r.codec != CodecKind::Hevc || r.strips <= 1) return decode_whole_into_scaler(r, packet);
  // Splitting comes before the pool is started, so a video whose keyframes never split starts no
  // strip workers.
  std::optional<HevcSplit> split = split_hevc_keyframe(packet);
  if (!split) return decode_whole_into_scaler(r, packet);
  if (!r.pool) {
    auto started = StripPool::start(r.strips, r.low_priority);
    if (!started.has_value()) return base::unexpected(std::move(started).error());
    r.pool.emplace(std::move(started).value());
  }
  // Once the split has succeeded, a failure in the pool is the keyframe's error; the whole decode
  // is not tried after it.
  return r.pool->run(std::move(*split), r.out_width, r.out_height, r.samples);
}

}  // namespace

std::string_view decoder_name(CodecKind codec) { return base::EnumNames<kDecoderNames>::name(codec); }

base::Result<ThumbRenderer, ThumbsError> make_thumb_renderer(const ThumbsConfig& config, const container::MkvVideo& video,
                                                             CodecKind codec, std::uint64_t out_width,
                                                             std::uint64_t out_height) {
  // Checked on the 64-bit values, before they are narrowed to 32 bits below. 4096 itself still
  // passes.
  if (out_width == 0 || out_height == 0 || out_width > kMaxThumbSide || out_height > kMaxThumbSide) {
    return base::unexpected(ThumbsError::decode("thumbnail size " + base::integer_text(out_width) + "x" +
                                                base::integer_text(out_height) + " out of range"));
  }
  ThumbRenderer r;
  r.strips = config.strips;
  r.samples = config.samples;
  r.jpeg_quality = config.jpeg_quality;
  r.low_priority = config.low_priority;
  r.codec = codec;
  r.pixel_height = video.pixel_height;
  // Saturating keeps an oversized container value out of range: a plain narrowing could turn
  // 4294967297 into 1, which reads as a real colour code.
  r.container_colour = {base::saturating_cast<std::int32_t>(video.matrix_coefficients),
                        base::saturating_cast<std::int32_t>(video.range),
                        base::saturating_cast<std::int32_t>(video.transfer_characteristics),
                        base::saturating_cast<std::int32_t>(video.primaries)};
  r.dovi_profile = video.dovi_profile;
  r.out_width = static_cast<std::uint32_t>(out_width);
  r.out_height = static_cast<std::uint32_t>(out_height);
  return r;
}

base::Result<Bytes, ThumbsError> render_keyframe(ThumbRenderer& r, std::span<const std::uint8_t> packet) {
  auto failed = [](std::string text) { return base::unexpected(ThumbsError::decode(std::move(text))); };

  // Profile 5 pictures only mean something through their RPU's curves and
  // matrices; a keyframe without a usable RPU keeps the last record.
  if (r.codec == CodecKind::Hevc && r.dovi_profile == kDoviReshapedProfile) {
    // The previous record is handed in while the new one is parsed, and is replaced only when a
    // record comes back. This happens before decoding, so the record moves on even if this
    // keyframe then fails to decode.
    if (std::optional<DoviRecord> record = read_rpu(packet, r.dovi ? &*r.dovi : nullptr)) r.dovi = std::move(*record);
  }

  base::Result<BoxScaler, std::string> scaler = decode_into_scaler(r, packet);
  if (!scaler.has_value()) return failed(std::move(scaler).error());
  // Taken after the update above, which may have just filled r.dovi. It is null unless a profile 5
  // HEVC keyframe has given a record, and stays valid because nothing below replaces r.dovi.
  const DoviRecord* dovi = r.dovi ? &*r.dovi : nullptr;
  // The converter can be chosen only after decoding, because it depends on the scaler filled from
  // this picture.
  const ColourConverter& converter = colour_setup(r.colour, scaler.value(), r.container_colour, r.pixel_height, dovi);
  const std::vector<std::uint8_t> pixels = convert_sums(scaler.value(), converter, dovi);
  auto jpeg = encode_jpeg(pixels, r.out_width, r.out_height, r.jpeg_quality);
  if (!jpeg.has_value()) return failed(std::move(jpeg).error());
  return std::move(jpeg).value();
}

// The renderer stays usable: the next keyframe finds the decoder missing and opens it again. The
// render thread calls this without the session lock.
void release_idle(ThumbRenderer& renderer) {
  renderer.decoder.reset();
  shutdown_strip_pool(renderer.pool);
}

// Must cover whatever release_idle frees: the render thread skips the release when this is false.
bool holds_idle_resources(const ThumbRenderer& renderer) { return renderer.decoder || renderer.pool; }

}  // namespace palomerine::thumbs
