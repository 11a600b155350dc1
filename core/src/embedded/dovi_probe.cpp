// dovi_probe.cpp: Dolby Vision from the container.
#include "core/src/embedded/dovi_probe.h"

#include <algorithm>
#include <chrono>

#include "container/src/mkv_layout.h"
#include "container/src/mp4.h"
#include "container/src/source.h"

namespace palomerine::core::embedded {
namespace {

using container::MkvTrack;

// The first four bytes of every Matroska (and WebM) file: the EBML header's ID.
constexpr std::uint8_t kEbmlMagic[] = {0x1A, 0x45, 0xDF, 0xA3};

// Both container paths end here, so one test decides for Matroska and MP4 alike. A track of
// another kind, or a video track without its video details, gives nothing.
std::optional<std::uint8_t> profile_of(const MkvTrack& track) {
  if (track.kind != container::MkvTrackKind::Video || !track.video) return std::nullopt;
  return track.video->dovi_profile;
}

std::optional<std::uint8_t> matroska_profile(container::Source& source) {
  auto layout = container::open_mkv(source);
  if (!layout.has_value()) return std::nullopt;
  for (const MkvTrack& track : layout.value().tracks) {
    // The test is whether a profile is present, not its number, so a profile of 0 would return
    // too. With an audio track, a video track without a profile and a video track with profile 8,
    // the loop passes the first two and returns 8.
    if (std::optional<std::uint8_t> profile = profile_of(track)) return profile;
  }
  return std::nullopt;
}

// Each step needs the result of the one before: the movie box, the video track chosen in it, then
// that track's own record. A step that fails gives nothing, which the caller cannot tell from a
// file without Dolby Vision.
std::optional<std::uint8_t> mp4_profile(container::Source& source) {
  auto moov = container::find_moov(source);
  if (!moov.has_value()) return std::nullopt;
  auto choice = container::select_video_track(moov.value());
  if (!choice.has_value()) return std::nullopt;
  auto track = container::read_moov(choice.value().track_id, choice.value().mdia, choice.value().edit_list);
  if (!track.has_value()) return std::nullopt;
  return profile_of(track.value().track);
}

}  // namespace

std::optional<std::uint8_t> read_file_dovi_profile(std::string_view location,
                                                   std::vector<std::pair<std::string, std::string>> headers) {
  container::SourceOptions options;
  options.headers = std::move(headers);
  options.request_budget = kDoviProbeRequests;
  options.byte_budget = kDoviProbeBytes;
  options.timeout = std::chrono::milliseconds(kDoviProbeMillis);
  options.connect_timeout = std::chrono::milliseconds(kDoviProbeMillis / 2);
  // A fixed moment, taken before the source is opened, so the time that opening takes counts
  // against the same 4000 ms as the reads.
  options.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDoviProbeMillis);
  auto opened = container::open_source(location, std::move(options));
  if (!opened.has_value()) return std::nullopt;
  container::Source& source = opened.value();

  // One read for the headers of both kinds; the readers then find them in the window.
  auto head = container::source_read_at(source, 0, container::kProbeBytes);
  // The comparison below takes four bytes from `bytes` without checking its end, so a shorter
  // file, say one of three bytes, has to leave here.
  if (!head.has_value() || head.value().size() < sizeof kEbmlMagic) return std::nullopt;
  const container::Bytes& bytes = head.value();
  if (std::equal(std::begin(kEbmlMagic), std::end(kEbmlMagic), bytes.begin())) return matroska_profile(source);
  // No MP4 signature is checked: whatever does not start with the EBML ID is tried as MP4, and
  // gives nothing when no movie box is found.
  return mp4_profile(source);
}

}  // namespace palomerine::core::embedded
