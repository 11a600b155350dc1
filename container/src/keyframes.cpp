// keyframes.cpp: the Matroska keyframe index and the reads of one keyframe.
#include "container/src/keyframes.h"

#include <limits>

#include "container/src/mkv_ids.h"
#include "container/src/mp4_keyframes.h"

namespace palomerine::container {
namespace {

using base::Result;
using base::unexpected;
namespace id = mkv_id;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

ContainerError not_near_cluster_start() { return ContainerError::unsupported("keyframe not near its cluster start"); }

// The time of a block body of `track_number`, or nothing when the body is of
// another track or too short to say.
std::optional<std::uint64_t> block_time(ByteView body, std::uint64_t track_number, std::uint64_t cluster_time,
                                        const MkvTimeline& timeline) {
  // The track number takes 1 to 8 bytes, so the time field has no fixed place. A decoded length
  // never exceeds the body, so the subtraction in the next test cannot wrap, and an empty body
  // decodes to nothing.
  const auto number = decode_vint(body, 0);
  if (!number || number->value != track_number || body.size() - number->length < 2) return std::nullopt;
  // The time is a signed big-endian offset from the cluster's: bytes FF 38 give -200, so in a
  // cluster at tick 5000 the block lies at 4800.
  const auto relative = static_cast<std::int16_t>(body[number->length] << 8 | body[number->length + 1]);
  // Widened before the addition, because in unsigned 64 bits a negative offset in a cluster at 0
  // would wrap to a huge time.
  return timeline_ms(timeline, static_cast<__int128>(cluster_time) + relative);
}

// Needs an entry with a size. The cap is tested before the request, so a size from the index
// cannot by itself cause a huge read.
Result<Bytes, ContainerError> read_sample(Source& source, const KeyframeEntry& entry) {
  if (*entry.size > kMaxBlockBytes) return unexpected(ContainerError::unsupported("keyframe larger than 64 MiB"));
  auto bytes = source_read_at(source, entry.offset, *entry.size);
  if (!bytes.has_value()) return bytes;
  // A read at the end of the file can come back short without an error, and a partial sample must
  // not pass as a whole frame.
  if (bytes.value().size() != *entry.size) return unexpected(ContainerError::malformed("sample"));
  return bytes;
}

// Needs an entry with a relative position. That position counts from the cluster's body, so the
// header length, known only after a read, has to be added to find the block.
Result<Bytes, ContainerError> read_near_block(Source& source, const MkvTrack& track, const KeyframeEntry& entry,
                                              std::uint64_t size_estimate) {
  const std::uint64_t rel = *entry.relative_position;
  if (rel < kNearBlockBytes) {
    // With a position of 1000 and an estimate of 200000 this asks for 201012 bytes; behind a
    // 12-byte header the block starts at 1012. If the estimate is too low, read_mkv_block fetches
    // the rest.
    auto bytes = source_read_at(source, entry.offset, size_estimate + rel + kClusterHeaderBytes);
    if (!bytes.has_value()) return bytes;
    const auto header_length = cluster_header_length(bytes.value());
    if (!header_length.has_value()) return unexpected(header_length.error());
    return read_mkv_block(track, source, entry.offset, std::move(bytes).value(), rel + header_length.value());
  }
  auto head = source_read_at(source, entry.offset, kClusterHeaderBytes);
  if (!head.has_value()) return head;
  const auto header_length = cluster_header_length(head.value());
  if (!header_length.has_value()) return unexpected(header_length.error());
  // Compared by subtraction, since the sum itself could wrap and point the next read at an
  // unrelated place in the file.
  if (rel > kU64Max - entry.offset - header_length.value()) return unexpected(ContainerError::malformed("cluster"));
  const std::uint64_t block_offset = entry.offset + header_length.value() + rel;
  auto bytes = source_read_at(source, block_offset, size_estimate);
  if (!bytes.has_value()) return bytes;
  return read_mkv_block(track, source, block_offset, std::move(bytes).value(), 0);
}

// Costs one read when the block lies wholly inside the scanned bytes; if it starts there but runs
// on, read_mkv_block adds a second.
Result<Bytes, ContainerError> scan_for_block(Source& source, const MkvTrack& track, const KeyframeEntry& entry,
                                             const MkvTimeline& timeline) {
  auto bytes = source_read_at(source, entry.offset, kClusterScanBytes);
  if (!bytes.has_value()) return bytes;
  const auto header_length = cluster_header_length(bytes.value());
  if (!header_length.has_value()) return unexpected(header_length.error());
  const auto position =
      find_keyframe_block(bytes.value(), header_length.value(), track.number, timeline, entry.time_ms);
  if (!position.has_value()) return unexpected(position.error());
  return read_mkv_block(track, source, entry.offset, std::move(bytes).value(), position.value());
}

}  // namespace

Result<std::vector<KeyframeEntry>, ContainerError> mkv_keyframe_index(std::span<const CueEntry> cues,
                                                                      std::uint64_t track_number,
                                                                      const MkvTimeline& timeline) {
  std::vector<KeyframeEntry> index;
  for (const CueEntry& cue : cues) {
    if (cue.track != track_number) continue;
    // The size stays empty, which later sends read_keyframe down one of its two block paths.
    index.push_back(KeyframeEntry{.relative_position = cue.relative_position,
                                  .size = std::nullopt,
                                  .time_ms = timeline_ms(timeline, cue.time),
                                  .offset = cue.cluster_position});
  }
  if (index.empty()) return unexpected(ContainerError::no_index());
  sort_keyframes(index);
  return index;
}

Result<std::uint64_t, ContainerError> cluster_header_length(ByteView bytes) {
  // Only the header has to fit, so a 12-byte read is enough, and a cluster of unknown size is
  // accepted too.
  const auto header = decode_element_header(bytes, 0);
  if (!header || header->id != id::kCluster) return unexpected(ContainerError::malformed("cluster"));
  return header->header_length;
}

// Steps through the children by hand because ChildScan stops at a child that ends past its bytes,
// while here the wanted block may be cut off by the end of the scan. The position returned counts
// from the cluster's first byte, header included.
Result<std::uint64_t, ContainerError> find_keyframe_block(ByteView cluster, std::uint64_t header_length,
                                                          std::uint64_t track_number, const MkvTimeline& timeline,
                                                          std::uint64_t time_ms) {
  // Blocks met before a Timestamp element are timed as if the cluster began at tick 0.
  std::uint64_t cluster_time = 0;
  std::uint64_t pos = header_length;
  while (pos < cluster.size()) {
    const auto header = decode_element_header(cluster, pos);
    if (!header || header->size == kUnknownSize) break;
    const std::uint64_t start = pos + header->header_length;
    if (start > cluster.size()) break;
    const ByteView available = cluster.subspan(start);
    // A cut block still shows its track number and time in its first bytes, which is all the match
    // needs.
    const ByteView body = available.first(std::min<std::uint64_t>(header->size, available.size()));
    std::optional<std::uint64_t> time;
    if (header->id == id::kClusterTimestamp) {
      // Unlike a block, a cut number is useless: 13 88 is 5000, but 13 alone would read as 19.
      if (header->size > available.size()) break;
      cluster_time = element_unsigned(body);
    } else if (header->id == id::kSimpleBlock) {
      time = block_time(body, track_number, cluster_time, timeline);
    } else if (header->id == id::kBlockGroup) {
      // The Block leads its group in every muxer's output.
      if (const auto block = decode_element_header(body, 0); block && block->id == id::kBlock) {
        time = block_time(body.subspan(std::min<std::uint64_t>(block->header_length, body.size())), track_number,
                          cluster_time, timeline);
      }
    }
    // Zero is tested first because time_ms - 1 would wrap to the largest value and match nothing.
    // For 5000, a block at 4999 is taken and one at 4998 is passed over.
    if (time && (time_ms == 0 || *time >= time_ms - 1)) return pos;
    // Comes after the match, so that a cut block can still be returned; past it there is no
    // further header to read. It also keeps the next sum from overflowing.
    if (header->size > cluster.size() - start) break;
    pos = start + header->size;
  }
  return unexpected(not_near_cluster_start());
}

Result<Bytes, ContainerError> read_keyframe(Source& source, const MkvTrack& track, const KeyframeEntry& entry,
                                            const MkvTimeline& timeline, std::uint64_t size_estimate) {
  // The order matters: each helper dereferences the optional tested here. An exact size needs no
  // cluster parsing, and the scan is left for entries with neither field.
  if (entry.size) return read_sample(source, entry);
  if (entry.relative_position) return read_near_block(source, track, entry, size_estimate);
  return scan_for_block(source, track, entry, timeline);
}

}  // namespace palomerine::container
