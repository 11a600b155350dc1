// track.h: the record with which both container readers describe one track:
// what a caller needs to pick it and hand its frames to a decoder. The
// Matroska reader fills it from a TrackEntry, the MP4 reader from the video
// track's sample description. Plain data; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace palomerine::container {

enum class MkvTrackKind { Video, Audio, Subtitle, Other };

// Colour values are ITU-T H.273 code points as stored (2 = unspecified);
// `range` is the Matroska colour range (0 unspecified, 1 limited, 2 full).
struct MkvVideo {
  std::uint64_t pixel_width = 0;
  std::uint64_t pixel_height = 0;
  std::uint64_t display_width = 0;
  std::uint64_t display_height = 0;
  std::uint64_t matrix_coefficients = 2;
  std::uint64_t range = 0;
  std::uint64_t transfer_characteristics = 2;
  std::uint64_t primaries = 2;
  // Present together or absent together.
  std::optional<std::uint8_t> dovi_profile{};
  std::optional<std::uint8_t> dovi_compat_id{};

  friend bool operator==(const MkvVideo&, const MkvVideo&) = default;
};

struct MkvTrack {
  std::string codec_id;
  std::vector<std::uint8_t> codec_private;
  // Bytes that every frame of the track lost to header stripping.
  std::vector<std::uint8_t> header_strip;
  std::optional<std::string> name;
  std::optional<std::string> language;
  std::optional<MkvVideo> video;
  std::uint64_t number = 0;  // the track number that blocks and cues refer to
  bool flag_enabled = true;
  bool flag_default = true;
  bool flag_forced = false;
  bool flag_hearing_impaired = false;
  bool flag_commentary = false;
  MkvTrackKind kind = MkvTrackKind::Other;

  friend bool operator==(const MkvTrack&, const MkvTrack&) = default;
};

}  // namespace palomerine::container
