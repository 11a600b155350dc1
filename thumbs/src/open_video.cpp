/*
 * Opens a video and gathers what its thumbnails need before any session exists. The first bytes
 * choose between the Matroska and the MP4 path, and both end in the same TrackAndIndex, from which
 * the codec setup, the output size and the first size estimate are derived. One Source serves all
 * the reads and is then moved into the result. A failing step returns its error at once, so a
 * VideoOpening is complete whenever there is one.
 */
#include "thumbs/src/open_video.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "container/src/keyframes.h"
#include "container/src/mkv_cues.h"
#include "container/src/mkv_layout.h"
#include "container/src/mp4.h"
#include "thumbs/src/codec_setup.h"

namespace palomerine::thumbs {
namespace {

using base::Result;
using base::unexpected;
using container::ContainerError;
using container::Source;

// Taller pictures than this many times their width are no video anyone
// previews; the bound keeps the thumbnail's buffers small whatever a file says.
constexpr std::uint64_t kMaxHeightPerWidth = 4;

// Both index functions fill this by position, so a change in the order of the fields has to be
// made there as well.
struct TrackAndIndex {
  container::MkvTrack track;
  std::vector<container::KeyframeEntry> keyframes;
  std::uint64_t duration_ms = 0;
  container::MkvTimeline timeline;
  bool is_mp4 = false;
};

ThumbsError container_error(ContainerError error) { return ThumbsError::container(std::move(error)); }

Result<TrackAndIndex, ThumbsError> index_matroska(Source& source) {
  auto layout = container::open_mkv(source);
  if (!layout.has_value()) return unexpected(container_error(std::move(layout).error()));
  const auto& tracks = layout.value().tracks;
  // The first video track in the file's order is taken; a file without one fails before its cues
  // are read.
  const auto video = std::find_if(tracks.begin(), tracks.end(), [](const container::MkvTrack& track) {
    return track.kind == container::MkvTrackKind::Video;
  });
  if (video == tracks.end()) return unexpected(container_error(ContainerError::unsupported("no video track")));
  auto cues = container::read_mkv_cues(layout.value(), source);
  if (!cues.has_value()) return unexpected(container_error(std::move(cues).error()));
  // The page's positions count from the file's first timestamp, as the
  // player's do.
  const container::MkvTimeline timeline = container::mkv_timeline(layout.value(), cues.value());
  auto index = container::mkv_keyframe_index(cues.value(), video->number, timeline);
  if (!index.has_value()) return unexpected(container_error(std::move(index).error()));
  return TrackAndIndex{*video, std::move(index).value(), layout.value().duration_ms, timeline, false};
}

Result<TrackAndIndex, ThumbsError> index_mp4(Source& source) {
  auto moov = container::find_moov(source);
  if (!moov.has_value()) return unexpected(container_error(std::move(moov).error()));
  auto choice = container::select_video_track(moov.value());
  if (!choice.has_value()) return unexpected(container_error(std::move(choice).error()));
  auto track = container::read_moov(choice.value().track_id, choice.value().mdia, choice.value().edit_list);
  if (!track.has_value()) return unexpected(container_error(std::move(track).error()));
  auto& read = track.value();
  return TrackAndIndex{std::move(read.track), std::move(read.keyframes), read.duration_ms,
                       container::MkvTimeline{read.timestamp_scale, 0}, true};
}

bool starts_with_ebml_magic(const container::Bytes& probe) {
  constexpr std::uint8_t kMagic[] = {0x1A, 0x45, 0xDF, 0xA3};
  // The size is checked first because a very short file may give fewer than four bytes; that
  // counts as no match and goes down the MP4 path.
  return probe.size() >= sizeof kMagic && std::memcmp(probe.data(), kMagic, sizeof kMagic) == 0;
}

}  // namespace

std::uint64_t first_size_estimate(std::optional<std::uint64_t> file_size, std::uint64_t duration_ms) {
  // A duration under one second, or an unknown one given as 0, counts as one second, which keeps
  // the division below defined.
  const std::uint64_t seconds = std::max<std::uint64_t>(duration_ms / 1000, 1);
  // 1,200,000,000 bytes over 3600 s are 333,333 bytes a second, and a twelfth of that is 27,777
  // before clamping. An unknown file size counts as 0 and so yields the lower bound.
  return std::clamp<std::uint64_t>(file_size.value_or(0) / seconds / 12, kMinSizeEstimate, kMaxSizeEstimate);
}

std::optional<std::uint64_t> thumbnail_height(std::uint64_t width, const container::MkvVideo& video) {
  if (video.display_width == 0 || video.display_height == 0 || width == 0) return std::nullopt;
  // The product of two 64-bit values can pass 64 bits, so it is formed in 128.
  const unsigned __int128 quotient = static_cast<unsigned __int128>(width) * video.display_height / video.display_width;
  // An odd height goes up to the next even one: width 320 for a 1920 x 800 picture gives 133, then
  // 134.
  const unsigned __int128 even = quotient + (quotient & 1);
  // A very flat picture whose height comes out as 0 is refused here, and so is a very tall one:
  // 100 x 500 at width 320 would need 1600 rows, above the limit of 1280.
  if (even < 2 || even > static_cast<unsigned __int128>(width) * kMaxHeightPerWidth) return std::nullopt;
  return static_cast<std::uint64_t>(even);
}

Result<VideoOpening, ThumbsError> open_video(std::string_view url, const ThumbsConfig& config) {
  auto opened = container::open_source(url, config.source);
  if (!opened.has_value()) return unexpected(container_error(std::move(opened).error()));
  Source source = std::move(opened).value();
  auto probe = container::source_read_at(source, 0, kOpenProbeBytes);
  if (!probe.has_value()) return unexpected(container_error(std::move(probe).error()));

  auto indexed = starts_with_ebml_magic(probe.value()) ? index_matroska(source) : index_mp4(source);
  if (!indexed.has_value()) return unexpected(std::move(indexed).error());
  TrackAndIndex& found = indexed.value();

  // The codec setup and the height both read the track, so they come before it is moved into the
  // result.
  auto codec = make_codec_setup(found.track);
  if (!codec.has_value()) return unexpected(std::move(codec).error());
  if (!found.track.video) return unexpected(ThumbsError::decode("no video dimensions"));
  const auto height = thumbnail_height(config.width, *found.track.video);
  if (!height) return unexpected(ThumbsError::decode("no video dimensions"));

  VideoOpening opening{
      .video = OpenedVideo{std::move(found.track), std::move(found.keyframes), found.duration_ms,
                           found.timeline, found.is_mp4},
      .codec = std::move(codec).value(),
      .source = std::move(source),
      .size_estimate = 0,
      .out_width = config.width,
      .out_height = *height,
  };
  // Filled in last, from the members of `opening`, because the local source has been moved from by
  // then.
  opening.size_estimate = first_size_estimate(opening.source.known_size, opening.video.duration_ms);
  return opening;
}

}  // namespace palomerine::thumbs
