// subtitle_index_state.h: `SubtitleIndexState`, the embedded player's shared
// record of the file that plays (address, the page's request headers, and its
// embedded-subtitle index once built) and of the subtitle lines the page
// follows. Made empty with the player; written by the load, the index
// threads, the lines request and "mpv-events". One mutex guards it, held only
// for the operation at hand and never across a libmpv call or a channel wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/src/bridge/outbound_playback.h"
#include "core/src/player/track_readers.h"

namespace palomerine::core::embedded {

// The file the embedded player plays.
struct SubtitleSource {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // as the page gave them
  // One list of line ranges per embedded subtitle track, in the file's track
  // order (matched with the player's tracks by position); empty when the
  // build failed; none until built.
  std::optional<std::vector<std::vector<bridge::TimeRange>>> index;
};

struct SubtitleIndexFields {
  std::vector<player::SubtitleTrackRef> subtitle_tracks;
  std::optional<std::string> lines_track;  // the track whose lines the page follows
  std::optional<SubtitleSource> source;
  bool indexing = false;  // an index thread works on `source`
  std::optional<std::chrono::steady_clock::time_point> scan_deadline;
  // Line ranges already sent for `lines_track`, in whole milliseconds.
  std::set<std::pair<std::int64_t, std::int64_t>> sent_lines;
  bool index_requested = false;  // the page asked for the index of `source`

  // A load that replaces the playlist: the new file, no index, nothing
  // derived from the previous file's index.
  void replace_source(std::string url, std::vector<std::pair<std::string, std::string>> headers);
};

struct SubtitleIndexState {
  std::mutex mutex;
  SubtitleIndexFields fields;  // guarded by `mutex`
};

}  // namespace palomerine::core::embedded
