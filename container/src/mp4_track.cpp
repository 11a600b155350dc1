// The tracks of a moov: the choice of the video track, and the two lookups
// the subtitle index makes in trak boxes (edit lists, chapter references).
#include "container/src/mp4.h"

namespace palomerine::container {
namespace {

bool is_video_mdia(ByteView mdia) {
  const auto hdlr = find_box(mdia, "hdlr");
  // Version and flags, pre_defined, then the handler type.
  return hdlr && fits(*hdlr, 8, 4) && fourcc_at(*hdlr, 8) == "vide";
}

// tkhd version 1 widens the two times before the id to 64 bits.
std::uint32_t track_id_of(ByteView trak) {
  const auto tkhd = find_box(trak, "tkhd");
  if (!tkhd || tkhd->empty()) return 1;
  const std::size_t at = (*tkhd)[0] == 1 ? 20 : 12;
  return fits(*tkhd, at, 4) ? be_u32(*tkhd, at) : 1;
}

}  // namespace

base::Result<Mp4TrackChoice, ContainerError> select_video_track(ByteView moov) {
  // A file with movie fragments keeps most samples outside these tables.
  if (find_box(moov, "mvex")) return base::unexpected(ContainerError::unsupported("fragmented MP4"));
  Mp4Children children(moov);
  while (auto box = children.next()) {
    if (box->type != "trak") continue;
    const auto mdia = find_box(box->body, "mdia");
    if (!mdia || !is_video_mdia(*mdia)) continue;
    return Mp4TrackChoice{track_id_of(box->body), *mdia, find_edts(box->body)};
  }
  return base::unexpected(ContainerError::unsupported("no video track"));
}

std::optional<ByteView> find_edts(ByteView trak) {
  const auto edts = find_box(trak, "edts");
  if (!edts) return std::nullopt;
  return find_box(*edts, "elst");
}

std::optional<std::uint32_t> next_be_u32_entry(ChapterRefs& refs) {
  for (;;) {
    if (refs.entries.size() >= 4) {
      const std::uint32_t id = be_u32(refs.entries, 0);
      refs.entries = refs.entries.subspan(4);
      return id;
    }
    refs.entries = {};  // a partial entry is ignored
    if (refs.chap_boxes) {
      if (auto box = refs.chap_boxes->next()) {
        if (box->type == "chap") refs.entries = box->body;
        continue;
      }
      refs.chap_boxes.reset();
    }
    if (refs.next_trak >= refs.traks.size()) return std::nullopt;
    const auto tref = find_box(refs.traks[refs.next_trak++], "tref");
    if (tref) refs.chap_boxes.emplace(*tref);
  }
}

}  // namespace palomerine::container
