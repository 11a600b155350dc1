// track_readers.h: the flat records the page gets from libmpv's JSON trees:
// tracks, chapters and cached ranges, and the two lists the event thread keeps
// of the subtitle tracks (picture-based ids, tracks inside the file). The
// values come from libmpv and may be malformed in any way: an element that
// does not fit is skipped or read with defaults, and nothing fails.
//
// Used by the state translation (any of the player threads) and by
// "mpv-events"; pure functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/src/json_value.h"
#include "core/src/bridge/outbound_playback.h"

namespace palomerine::core::player {

// One subtitle track inside the playing file, in the player's track order.
struct SubtitleTrackRef {
  std::string id;       // the player's track id, decimal
  bool bitmap = false;  // "dvd_subtitle", "dvb_subtitle" or "hdmv_pgs_subtitle"

  bool operator==(const SubtitleTrackRef&) const = default;
};

// A subtitle track that lives inside the playing file: its id and whether
// its codec draws pictures.
using InternalSubtitleTrack = SubtitleTrackRef;

// Audio and subtitle entries of a "track-list" array, in array order; an
// entry needs "type" "audio" or "sub" and an unsigned integer "id". Video
// tracks never reach the page. Not an array: none.
std::vector<bridge::Track> track_from_node(const base::JsonValue& list);

// One chapter per element of a "chapter-list" array, whatever the element:
// "title" when a string, "time" × 1000 when a number (else 0).
std::vector<bridge::Chapter> read_chapter_list(const base::JsonValue& list);

// The (start, end) milliseconds of the elements of a "seekable-ranges" array
// that are objects with numeric "start" and "end"; others are skipped, as is
// a range whose milliseconds overflow. No sorting or merging.
std::vector<std::pair<double, double>> read_seekable_ranges(const base::JsonValue& ranges);

// The ids of the picture-based subtitle tracks ("dvd_subtitle",
// "dvb_subtitle", "hdmv_pgs_subtitle"), external and internal alike.
std::vector<std::string> parse_track_list(const base::JsonValue& list);

// The subtitle tracks not marked "external": true, in array order.
std::vector<InternalSubtitleTrack> internal_subtitle_tracks(const base::JsonValue& list);

}  // namespace palomerine::core::player
