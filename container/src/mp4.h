// mp4.h: the MP4 reader. Finds the movie box of an MP4 file through a Source,
// picks its video track and turns the track's sample tables into a keyframe
// index with exact byte offsets and sizes, together with the codec, codec
// configuration, picture size, colour description and Dolby Vision
// configuration. Fragmented files are refused.
//
// The thumbnail engine calls find_moov, select_video_track and read_moov, in
// that order, after reading the first 256 KiB of the file so that the box
// headers near the start come from the source's window. The subtitle index
// calls find_moov, find_edts and next_be_u32_entry and walks boxes with
// mp4_box.h. Any thread; a Source is used by one thread at a time. Nothing
// here logs: failures are returned.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/src/result.h"
#include "container/src/keyframe.h"
#include "container/src/mp4_box.h"
#include "container/src/source.h"
#include "container/src/track.h"

namespace palomerine::container {

// The video track of an MP4 file, shaped like a Matroska track so that the
// thumbnail engine handles both alike.
struct Mp4VideoTrack {
  MkvTrack track;
  // Sorted by time, one entry per distinct millisecond; every entry has its
  // exact size.
  std::vector<KeyframeEntry> keyframes;
  std::uint64_t duration_ms = 0;
  // Nanoseconds per unit, as a Matroska file's default; the keyframe times
  // are milliseconds.
  std::uint64_t timestamp_scale = 1'000'000;
  bool from_mp4 = true;
};

// The track id, the mdia body and the edit list (elst body) of the first
// video track; both borrow from the moov body.
struct Mp4TrackChoice {
  std::uint32_t track_id = 1;
  ByteView mdia;
  std::optional<ByteView> edit_list;
};

// The body of the top-level moov box, read whole in one read. Walks the
// top-level boxes by their 16-byte headers. Errors: "unsupported: not MP4"
// (first box not ftyp), "unsupported: fragmented MP4" (moof before moov),
// "malformed MP4 without moov", "malformed box header", "unsupported: moov
// over 64 MiB", "unsupported: too many top-level boxes", and read failures.
base::Result<Bytes, ContainerError> find_moov(Source& source);

// The first track whose handler is "vide". Errors: "unsupported: fragmented
// MP4" (an mvex box in the moov), "unsupported: no video track".
base::Result<Mp4TrackChoice, ContainerError> select_video_track(ByteView moov);

// The video track described by `mdia`, with its keyframe index. The times
// are those players show: an edit list of one edit shifts them by its media
// time (see single_edit_shift). Errors:
// "malformed sample tables", "unsupported: video codec {type}", "no index",
// and "unsupported: more than N samples|keyframes" for tables beyond what
// any real video holds.
base::Result<Mp4VideoTrack, ContainerError> read_moov(std::uint32_t track_id, ByteView mdia,
                                                      std::optional<ByteView> edit_list);

// The body of the elst inside the trak's first edts, or nothing.
std::optional<ByteView> find_edts(ByteView trak);

// The chapter-track references of a list of trak bodies: every whole 4-byte
// entry of every "chap" child of each trak's first "tref", in order. Start
// with the traks and leave the rest at its defaults.
struct ChapterRefs {
  std::span<const ByteView> traks;
  std::size_t next_trak = 0;               // the trak whose tref comes next
  std::optional<Mp4Children> chap_boxes{};  // the children of the current tref
  ByteView entries{};                      // what is left of the current chap
};
// The next referenced track id, or nothing at the end.
std::optional<std::uint32_t> next_be_u32_entry(ChapterRefs& refs);

}  // namespace palomerine::container
