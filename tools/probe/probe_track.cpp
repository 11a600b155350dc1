// probe_track.cpp: a track as JSON, for every container kind.
#include "base/src/enum_names.h"
#include "tools/probe/probe.h"

namespace palomerine::probe {
namespace {

using namespace container;

// Names for the "kind" key in track_json. The table is passed to EnumNames as a template argument,
// so it must stay constexpr.
constexpr auto kKindNames = base::enum_rows<MkvTrackKind>({{MkvTrackKind::Video, "video"},
                                                            {MkvTrackKind::Audio, "audio"},
                                                            {MkvTrackKind::Subtitle, "subtitle"},
                                                            {MkvTrackKind::Other, "other"}});

// Called by track_json once it has checked that the track has video. The two dovi values print as
// null when absent; the others are printed as they stand.
json video_json(const MkvVideo& video) {
  return {
      {"pixel_width", video.pixel_width},
      {"pixel_height", video.pixel_height},
      {"display_width", video.display_width},
      {"display_height", video.display_height},
      {"matrix_coefficients", video.matrix_coefficients},
      {"range", video.range},
      {"transfer_characteristics", video.transfer_characteristics},
      {"primaries", video.primaries},
      {"dovi_profile", optional_json(video.dovi_profile)},
      {"dovi_compat_id", optional_json(video.dovi_compat_id)},
  };
}

}  // namespace

// Both the Matroska and the MP4 describer print their tracks through this, so a changed key
// changes both outputs, and ordered_json keeps the keys in the order written here. The codec's
// private data is given as a byte count, while the header strip is printed whole in hex, as ""
// when empty. "video" is null for a track without it, which also guards the dereference.
json track_json(const MkvTrack& track) {
  return {
      {"number", track.number},
      {"kind", std::string(base::EnumNames<kKindNames>::name(track.kind))},
      {"codec_id", track.codec_id},
      {"codec_private_bytes", track.codec_private.size()},
      {"header_strip", hex_text(track.header_strip)},
      {"name", optional_json(track.name)},
      {"language", optional_json(track.language)},
      {"flag_enabled", track.flag_enabled},
      {"flag_default", track.flag_default},
      {"flag_forced", track.flag_forced},
      {"flag_hearing_impaired", track.flag_hearing_impaired},
      {"flag_commentary", track.flag_commentary},
      {"video", track.video ? video_json(*track.video) : json(nullptr)},
  };
}

}  // namespace palomerine::probe
