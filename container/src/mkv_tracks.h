// mkv_tracks.h: the tracks of a Matroska file (MkvTrack, track.h), read from
// the body of its Tracks element: kind, number, codec, language, flags, the
// header-stripping bytes its blocks leave out, and for video the picture
// size, the colour description and the Dolby Vision configuration.
//
// Reading tracks never fails: an entry that lacks what a track needs is left
// out and damage ends the list. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/src/ebml.h"
#include "container/src/track.h"

namespace palomerine::container {

// A Tracks body and the offset of its next element, moved on by
// read_track_entry.
struct TracksCursor {
  ByteView body;
  std::uint64_t offset = 0;
};

// The next usable TrackEntry after the cursor, or nothing at the end of the
// body or at the first element that does not decode, has an unknown size or
// runs past the body. Entries without TrackType, TrackNumber or CodecID are
// stepped over, as are elements of other kinds.
std::optional<MkvTrack> read_track_entry(TracksCursor& cursor);

// Every track of a Tracks body in file order. A hostile body of tiny entries
// could list a million tracks; the list ends after kMaxTracks, far beyond any
// real file.
inline constexpr std::size_t kMaxTracks = 1024;
std::vector<MkvTrack> read_mkv_tracks(ByteView tracks_body);

}  // namespace palomerine::container
