// renderer.h: `ThumbRenderer`, the per-video state that turns one fetched
// keyframe into the JPEG bytes of its thumbnail: decode (HEVC keyframes cut
// into slices as parallel strips), box-filter down to the thumbnail size,
// convert to full-range JFIF YCbCr (tone-mapping HDR and Dolby Vision to SDR
// on the way) and encode. It keeps its decoder, its strip workers and its
// colour set-up from one keyframe to the next. Owned and used by one video's
// "thumbs-render" thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/result.h"
#include "container/src/track.h"
#include "thumbs/src/colour.h"
#include "thumbs/src/decoder.h"
#include "thumbs/src/dovi_reshape.h"
#include "thumbs/src/opened_video.h"
#include "thumbs/src/strip_pool.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

// Thumbnails are never larger than this on either side; a display aspect
// that would need more is refused rather than allocated.
constexpr std::uint64_t kMaxThumbSide = 4096;

struct ThumbRenderer {
  // From the handle's settings.
  std::uint64_t strips = 2;   // the decoder's thread count
  std::uint64_t samples = 2;  // samples per axis of the box filter
  std::uint8_t jpeg_quality = 75;
  bool low_priority = true;  // for the strip workers
  CodecKind codec = CodecKind::Avc;
  // From the video track: the pixel height picks SD or HD luma weights when
  // the picture does not say; the container's colour values stand in for
  // the picture's unspecified ones.
  std::uint64_t pixel_height = 0;
  ColourDescription container_colour;
  std::optional<std::uint8_t> dovi_profile;  // when the track declares Dolby Vision
  // The thumbnail size, fixed for the video.
  std::uint32_t out_width = 0;
  std::uint32_t out_height = 0;

  std::optional<StripPool> pool;      // HEVC strip workers, started on the first split keyframe
  std::optional<Decoder> decoder;     // made on demand, freed when idle
  std::optional<ColourCache> colour;  // kept until the description changes
  std::optional<DoviRecord> dovi;     // the last usable RPU's record
};

// The FFmpeg decoder of a codec: "h264", "hevc", "libdav1d", "vp9", "mpeg2video".
std::string_view decoder_name(CodecKind codec);

// A renderer for `video` at out_width x out_height (the caller's size from the
// display aspect). A size of 0 or above kMaxThumbSide fails with
// ThumbsError::Decode "thumbnail size WxH out of range".
base::Result<ThumbRenderer, ThumbsError> make_thumb_renderer(const ThumbsConfig& config, const container::MkvVideo& video,
                                                             CodecKind codec, std::uint64_t out_width,
                                                             std::uint64_t out_height);

// The JPEG of one keyframe (a complete access unit), or ThumbsError::Decode
// with the failed step's text. A failure ends only this keyframe.
base::Result<Bytes, ThumbsError> render_keyframe(ThumbRenderer& renderer, std::span<const std::uint8_t> packet);

// What the render thread frees after its idle time-out: the decoder and the
// strip workers. The colour set-up and the Dolby Vision record stay.
void release_idle(ThumbRenderer& renderer);
// Whether release_idle would free anything.
bool holds_idle_resources(const ThumbRenderer& renderer);

}  // namespace palomerine::thumbs
