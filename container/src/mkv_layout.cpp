// mkv_layout.cpp: open_mkv: the probe, the EBML header and Segment, the walk
// over the Segment's top level, linked SeekHeads, and Info and Tracks fetched
// through the seek entries when the probe lacks them.
#include "container/src/mkv_layout.h"

#include <algorithm>
#include <optional>

#include "base/src/saturating_cast.h"
#include "container/src/mkv_ids.h"

namespace palomerine::container {
namespace {

using base::Result;
using base::unexpected;
namespace id = mkv_id;

// What the walk over the probe found; Info and Tracks only when they were.
struct Found {
  std::optional<Bytes> info;
  std::optional<Bytes> tracks;
};

// The body of a SeekHead, Info or Tracks: from the probe when it ends there,
// else fetched, within the cap for its kind.
Result<Bytes, ContainerError> body_of(Source& source, ByteView probe, std::uint64_t pos, const ElementHeader& header) {
  const std::uint64_t start = pos + header.header_length;
  if (header.size <= probe.size() - start) {
    const ByteView body = probe.subspan(start, header.size);
    return Bytes(body.begin(), body.end());
  }
  const std::uint64_t cap = header.id == id::kSeekHead ? kMaxSeekHeadBytes : kMaxHeadElementBytes;
  auto element = read_element(source, pos, cap);
  if (!element.has_value()) return unexpected(std::move(element).error());
  return std::move(element.value().body);
}

// The Timestamp of the Cluster whose header is at `pos`, from the part of its
// body the probe holds (all of the rest for one of unknown size).
std::optional<std::uint64_t> cluster_timestamp(ByteView probe, std::uint64_t pos, const ElementHeader& header) {
  const std::uint64_t start = pos + header.header_length;
  if (start >= probe.size()) return std::nullopt;
  const ByteView held = probe.subspan(start, std::min(header.size, probe.size() - start));
  return find_child_unsigned(held, id::kClusterTimestamp);
}

// The Segment's top level within the probe, up to the first Cluster, an
// element of unknown size or one that runs past the probe. SeekHeads are read
// at once; of Info and Tracks the last one counts.
Result<Found, ContainerError> walk_segment(Source& source, ByteView probe, MkvLayout& layout) {
  Found found;
  std::uint64_t pos = layout.segment_data_offset;
  while (pos < probe.size()) {
    const auto header = decode_element_header(probe, pos);
    if (header && header->id == id::kCluster) {
      layout.first_cluster_timestamp = cluster_timestamp(probe, pos, *header);
      break;
    }
    if (!header || header->size == kUnknownSize) break;
    const bool wanted = header->id == id::kSeekHead || header->id == id::kInfo || header->id == id::kTracks;
    const std::uint64_t start = pos + header->header_length;
    const bool in_probe = header->size <= probe.size() - start;
    if (wanted) {
      auto body = body_of(source, probe, pos, *header);
      if (!body.has_value()) return unexpected(std::move(body).error());
      if (header->id == id::kSeekHead) {
        read_seek_head(layout.seeks, body.value(), layout.segment_data_offset);
      } else if (header->id == id::kInfo) {
        found.info = std::move(body.value());
      } else {
        found.tracks = std::move(body.value());
      }
    }
    // Whatever follows an element that runs past the probe lies outside it.
    if (!in_probe) break;
    pos = start + header->size;
  }
  return found;
}

// SeekHeads named by the entries found so far, each read once; their entries
// are appended but not followed further. A failed read or another element
// there is passed over. Gives an error only for too many links.
std::optional<ContainerError> follow_seek_heads(Source& source, MkvLayout& layout) {
  std::vector<std::uint64_t> links;
  std::size_t named = 0;
  for (const SeekEntry& seek : layout.seeks) {
    if (seek.id != id::kSeekHead) continue;
    // A muxer links at most a second SeekHead; many links are a file built to
    // make the reader fetch and hold the same entries over and over.
    if (++named > kMaxSeekHeadLinks) return ContainerError::malformed("seek head");
    if (std::find(links.begin(), links.end(), seek.position) == links.end()) links.push_back(seek.position);
  }
  for (const std::uint64_t position : links) {
    if (layout.seeks.size() >= kMaxSeekEntries) break;
    auto element = read_element(source, position, kMaxSeekHeadBytes);
    if (!element.has_value() || element.value().id != id::kSeekHead) continue;
    read_seek_head(layout.seeks, element.value().body, layout.segment_data_offset);
  }
  return std::nullopt;
}

// The body the walk found, else the element at the first seek entry for `id`.
Result<Bytes, ContainerError> settle(Source& source, const MkvLayout& layout, std::optional<Bytes> found,
                                     std::uint32_t element_id, std::string_view missing) {
  if (found) return std::move(*found);
  for (const SeekEntry& seek : layout.seeks) {
    if (seek.id != element_id) continue;
    auto element = read_element(source, seek.position, kMaxHeadElementBytes);
    if (!element.has_value()) return unexpected(std::move(element).error());
    return std::move(element.value().body);
  }
  return unexpected(ContainerError::malformed(missing));
}

// The EBML header at offset 0 and the Segment right after it; the Segment's
// own size is not used, so one of unknown size is fine.
Result<std::uint64_t, ContainerError> segment_data_offset_of(ByteView probe) {
  const auto ebml = decode_element_header(probe, 0);
  if (!ebml) return unexpected(ContainerError::malformed("EBML header"));
  if (ebml->id != id::kEbmlHeader) return unexpected(ContainerError::unsupported("not Matroska"));
  if (ebml->size == kUnknownSize || ebml->size >= probe.size() - ebml->header_length) {
    return unexpected(ContainerError::malformed("segment"));
  }
  const std::uint64_t pos = ebml->header_length + ebml->size;
  const auto segment = decode_element_header(probe, pos);
  if (!segment || segment->id != id::kSegment) return unexpected(ContainerError::malformed("segment"));
  return pos + segment->header_length;
}

// Milliseconds of a Duration in ticks: saturated, NaN and negatives give 0.
std::uint64_t duration_to_ms(double ticks, std::uint64_t timestamp_scale) {
  return base::saturating_cast<std::uint64_t>(static_cast<double>(timestamp_scale) * ticks / 1'000'000.0);
}

}  // namespace

Result<MkvLayout, ContainerError> open_mkv(Source& source) {
  auto probe_read = source_read_at(source, 0, kProbeBytes);
  if (!probe_read.has_value()) return unexpected(std::move(probe_read).error());
  const ByteView probe = probe_read.value();

  MkvLayout layout;
  auto data_offset = segment_data_offset_of(probe);
  if (!data_offset.has_value()) return unexpected(std::move(data_offset).error());
  layout.segment_data_offset = data_offset.value();

  auto found = walk_segment(source, probe, layout);
  if (!found.has_value()) return unexpected(std::move(found).error());
  if (auto error = follow_seek_heads(source, layout)) return unexpected(std::move(*error));
  // Info before Tracks: a file lacking both reports the Info.
  auto info = settle(source, layout, std::move(found.value().info), id::kInfo, "segment info");
  if (!info.has_value()) return unexpected(std::move(info).error());
  auto tracks = settle(source, layout, std::move(found.value().tracks), id::kTracks, "tracks");
  if (!tracks.has_value()) return unexpected(std::move(tracks).error());

  const ByteView info_body = info.value();
  layout.timestamp_scale = find_child_unsigned(info_body, id::kTimestampScale).value_or(kDefaultTimestampScale);
  if (const auto duration = find_child_element(info_body, id::kDuration)) {
    layout.duration_ms = duration_to_ms(element_float(*duration), layout.timestamp_scale);
  }
  layout.tracks = read_mkv_tracks(tracks.value());
  return layout;
}

void read_seek_head(std::vector<SeekEntry>& seeks, ByteView body, std::uint64_t segment_data_offset) {
  ChildScan scan(body);
  while (auto seek = scan.next()) {
    if (seeks.size() >= kMaxSeekEntries) return;
    if (seek->id != id::kSeek) continue;
    const auto seek_id = find_child_unsigned(seek->body, id::kSeekId);
    const auto position = find_child_unsigned(seek->body, id::kSeekPosition);
    if (!seek_id || !position) continue;
    seeks.push_back({static_cast<std::uint32_t>(*seek_id), segment_data_offset + *position});
  }
}

}  // namespace palomerine::container
