// open_video.h: opening a video for thumbnails: a byte source over the URL,
// Matroska or MP4 told apart by the first bytes, the first video track, its
// keyframe index and codec set-up, the thumbnail size and a first guess of
// how many bytes a keyframe takes. Starts no thread: the "thumbnails-open"
// thread (and the probe tool) call it, and it blocks on the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/src/result.h"
#include "container/src/source.h"
#include "container/src/track.h"
#include "thumbs/src/opened_video.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

// The first read of a file; the container readers' first reads come from it.
inline constexpr std::uint64_t kOpenProbeBytes = 262'144;
// Bounds of the guess of a keyframe's size when the index does not know it.
inline constexpr std::uint64_t kMinSizeEstimate = 98'304;
inline constexpr std::uint64_t kMaxSizeEstimate = 2'097'152;

struct VideoOpening {
  OpenedVideo video;
  CodecSetup codec;
  container::Source source;  // after the probe and the index reads
  std::uint64_t size_estimate = kMinSizeEstimate;
  std::uint64_t out_width = 0;
  std::uint64_t out_height = 0;
};

// Errors: the container reader's (an Http one is worth a retry),
// "unsupported: no video track", "unsupported: fragmented MP4", "no index",
// "decode: codec {id}", "decode: short avcC|hvcC", "decode: no video
// dimensions" (also for display sizes no thumbnail can follow).
base::Result<VideoOpening, ThumbsError> open_video(std::string_view url, const ThumbsConfig& config);

// A twelfth of a second at the file's average rate, within the bounds; the
// smallest when the size is unknown.
std::uint64_t first_size_estimate(std::optional<std::uint64_t> file_size, std::uint64_t duration_ms);

// The thumbnail's height for `width` columns: the display aspect's, rounded
// up to even. Nothing for a display size of 0 or one whose height would leave
// the range a thumbnail can have.
std::optional<std::uint64_t> thumbnail_height(std::uint64_t width, const container::MkvVideo& video);

}  // namespace palomerine::thumbs
