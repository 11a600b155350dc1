// read_moov: the video track's description and keyframe index from its mdia.
#include <string>

#include "container/src/mp4.h"
#include "container/src/mp4_keyframes.h"
#include "container/src/mp4_sample_entry.h"

namespace palomerine::container {
namespace {

// Turns a track's mdia box into an Mp4VideoTrack. read_moov takes the timescale and duration from
// read_mdhd, descends through minf and stbl to stsd for the track description, then has
// read_tables fill one SampleTables, which walk_samples turns into keyframes. The timescale and
// edit shift go into that struct before the walk. The walk also yields the end time that replaces
// a duration absent from mdhd. A missing required box ends the read with the "sample tables"
// error.
ContainerError bad_tables() { return ContainerError::malformed("sample tables"); }

struct MediaHeader {
  std::uint64_t timescale = 0;
  std::optional<std::uint64_t> duration;
};

// mdhd version 1 widens the times to 64 bits.
base::Result<MediaHeader, ContainerError> read_mdhd(ByteView mdia) {
  const auto mdhd = find_box(mdia, "mdhd");
  if (!mdhd || mdhd->empty()) return base::unexpected(bad_tables());
  const ByteView body = *mdhd;
  MediaHeader header;
  if (body[0] == 1) {
    // Four bytes of version and flags and two 64-bit times put the timescale at 4 + 8 + 8 = 20, so
    // 24 bytes must be there. In the other layout the times take 4 bytes each, which gives 12 and
    // 16. The duration comes right after the timescale and stays absent when the box ends before
    // it.
    if (body.size() < 24) return base::unexpected(bad_tables());
    header.timescale = be_u32(body, 20);
    if (fits(body, 24, 8)) header.duration = be_u64(body, 24);
  } else {
    if (body.size() < 16) return base::unexpected(bad_tables());
    header.timescale = be_u32(body, 12);
    if (fits(body, 16, 4)) header.duration = be_u32(body, 16);
  }
  // Media times are divided by the timescale to get seconds, so zero cannot be used.
  if (header.timescale == 0) return base::unexpected(bad_tables());
  return header;
}

// The tables of stbl that the walk needs; `tables.timescale` is already set.
std::optional<ContainerError> read_tables(ByteView stbl, SampleTables& tables) {
  const auto stsz = find_box(stbl, "stsz");
  if (!stsz || stsz->size() < 12) return bad_tables();
  tables.stsz = *stsz;
  tables.sample_size = be_u32(*stsz, 4);
  tables.sample_count = be_u32(*stsz, 8);

  // co64 is looked up only when stco is absent; either way the offsets end up as 64-bit values.
  auto offsets = [&]() -> base::Result<std::vector<std::uint64_t>, ContainerError> {
    if (const auto stco = find_box(stbl, "stco")) return collect_stco(*stco);
    if (const auto co64 = find_box(stbl, "co64")) return collect_co64(*co64);
    return base::unexpected(bad_tables());
  }();
  if (!offsets.has_value()) return std::move(offsets).error();
  tables.chunk_offsets = std::move(offsets).value();

  const auto stsc = find_box(stbl, "stsc");
  if (!stsc) return bad_tables();
  auto stsc_entries = collect_stsc(*stsc);
  if (!stsc_entries.has_value()) return std::move(stsc_entries).error();
  tables.stsc = std::move(stsc_entries).value();

  const auto stts = find_box(stbl, "stts");
  if (!stts) return bad_tables();
  tables.stts = *stts;
  // Unlike the tables above, ctts and stss may be missing without failing the read. In MP4, a
  // track without stss has only sync samples.
  tables.ctts = find_box(stbl, "ctts");
  if (const auto stss = find_box(stbl, "stss")) tables.sync = collect_stss(*stss);
  return std::nullopt;
}

}  // namespace

base::Result<Mp4VideoTrack, ContainerError> read_moov(std::uint32_t track_id, ByteView mdia,
                                                      std::optional<ByteView> edit_list) {
  auto header = read_mdhd(mdia);
  if (!header.has_value()) return base::unexpected(std::move(header).error());
  const auto minf = find_box(mdia, "minf");
  // An absent box passes on as nullopt, so the one test of stsd covers all three and lets stbl be
  // dereferenced further down.
  const auto stbl = minf ? find_box(*minf, "stbl") : std::nullopt;
  const auto stsd = stbl ? find_box(*stbl, "stsd") : std::nullopt;
  if (!stsd) return base::unexpected(bad_tables());

  Mp4VideoTrack video;
  auto track = read_sample_entry(*stsd, track_id);
  if (!track.has_value()) return base::unexpected(std::move(track).error());
  video.track = std::move(track).value();

  SampleTables tables;
  tables.timescale = header.value().timescale;
  tables.shift = single_edit_shift(edit_list);
  if (auto failure = read_tables(*stbl, tables)) return base::unexpected(std::move(*failure));
  auto walk = walk_samples(tables);
  if (!walk.has_value()) return base::unexpected(std::move(walk).error());
  video.keyframes = std::move(walk.value().keyframes);
  sort_keyframes(video.keyframes);
  // The tables were readable but gave no keyframe, hence a different error from malformed tables.
  if (video.keyframes.empty()) return base::unexpected(ContainerError::no_index());
  const std::uint64_t units = header.value().duration.value_or(walk.value().decode_end);
  video.duration_ms = units_to_ms(units, tables.timescale);
  return video;
}

}  // namespace palomerine::container
