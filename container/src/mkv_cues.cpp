// mkv_cues.cpp: read_mkv_cues and read_mkv_block.
#include "container/src/mkv_cues.h"

#include <limits>

#include "container/src/ebml.h"
#include "container/src/mkv_ids.h"

namespace palomerine::container {
namespace {

using base::Result;
using base::unexpected;
namespace id = mkv_id;

// The entries of one CuePoint, all at its time; positions made absolute.
void read_cue_point(ByteView point, std::uint64_t segment_data_offset, std::vector<CueEntry>& entries) {
  const std::uint64_t time = find_child_unsigned(point, id::kCueTime).value_or(0);
  ChildScan scan(point);
  while (auto positions = scan.next()) {
    if (entries.size() >= kMaxCueEntries) return;
    if (positions->id != id::kCueTrackPositions) continue;
    const auto track = find_child_unsigned(positions->body, id::kCueTrack);
    const auto cluster = find_child_unsigned(positions->body, id::kCueClusterPosition);
    if (!track || !cluster) continue;
    CueEntry entry;
    entry.relative_position = find_child_unsigned(positions->body, id::kCueRelativePosition);
    entry.duration = find_child_unsigned(positions->body, id::kCueDuration);
    entry.time = time;
    entry.track = *track;
    entry.cluster_position = segment_data_offset + *cluster;  // wraps like the file's own sums
    entries.push_back(entry);
  }
}

// The frame of a block body: track number, 16-bit relative time, flags, data.
Result<Bytes, ContainerError> frame_of(const MkvTrack& track, ByteView block) {
  const auto number = decode_vint(block, 0);
  if (!number) return unexpected(ContainerError::malformed("block"));
  if (number->value != track.number) return unexpected(ContainerError::malformed("block of another track"));
  constexpr std::uint64_t kTimeAndFlags = 3;
  if (block.size() - number->length < kTimeAndFlags) return unexpected(ContainerError::malformed("block"));
  // Bits 0x06: Xiph, fixed-size or EBML lacing, several frames in one block.
  if ((block[number->length + 2] & 0x06) != 0) {
    return unexpected(ContainerError::unsupported("laced video block"));
  }
  const ByteView data = block.subspan(number->length + kTimeAndFlags);
  Bytes frame;
  frame.reserve(track.header_strip.size() + data.size());
  frame.insert(frame.end(), track.header_strip.begin(), track.header_strip.end());
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

// Appends the bytes of the element that the buffer lacks: one read.
std::optional<ContainerError> complete(Source& source, std::uint64_t buffer_offset, Bytes& buffer,
                                       std::uint64_t element_end) {
  if (element_end <= buffer.size()) return std::nullopt;
  if (buffer.size() > std::numeric_limits<std::uint64_t>::max() - buffer_offset) {
    return ContainerError::malformed("block");
  }
  auto rest = source_read_at(source, buffer_offset + buffer.size(), element_end - buffer.size());
  if (!rest.has_value()) return std::move(rest).error();
  buffer.insert(buffer.end(), rest.value().begin(), rest.value().end());
  // A truncated file, or a read clamped at its end: never read past what is held.
  if (buffer.size() < element_end) return ContainerError::malformed("block");
  return std::nullopt;
}

}  // namespace

Result<std::vector<CueEntry>, ContainerError> read_mkv_cues(const MkvLayout& layout, Source& source) {
  const SeekEntry* cues_seek = nullptr;
  for (const SeekEntry& seek : layout.seeks) {
    if (seek.id == id::kCues) {
      cues_seek = &seek;
      break;
    }
  }
  if (!cues_seek) return unexpected(ContainerError::no_index());
  auto cues = read_element(source, cues_seek->position, kMaxCuesBytes);
  if (!cues.has_value()) return unexpected(std::move(cues).error());

  std::vector<CueEntry> entries;
  ChildScan scan(cues.value().body);
  while (auto point = scan.next()) {
    if (entries.size() >= kMaxCueEntries) break;
    if (point->id == id::kCuePoint) read_cue_point(point->body, layout.segment_data_offset, entries);
  }
  return entries;
}

Result<Bytes, ContainerError> read_mkv_block(const MkvTrack& track, Source& source, std::uint64_t buffer_offset,
                                             Bytes buffer, std::uint64_t position) {
  const auto header = decode_element_header(buffer, position);
  if (!header) return unexpected(ContainerError::malformed("block header"));
  if (header->size == kUnknownSize) return unexpected(ContainerError::unsupported("unknown-size element"));
  if (header->size > kMaxBlockBytes) return unexpected(oversized_element(kMaxBlockBytes));
  // Told apart before the rest is fetched: a Cluster or another element at the
  // position must not cost a read of its whole body.
  if (header->id != id::kSimpleBlock && header->id != id::kBlockGroup) {
    return unexpected(ContainerError::malformed("block"));
  }
  const std::uint64_t start = position + header->header_length;
  if (auto error = complete(source, buffer_offset, buffer, start + header->size)) {
    return unexpected(std::move(*error));
  }
  const ByteView body = ByteView(buffer).subspan(start, header->size);

  if (header->id == id::kSimpleBlock) return frame_of(track, body);
  const auto block = find_child_element(body, id::kBlock);
  if (!block) return unexpected(ContainerError::malformed("block group"));
  return frame_of(track, *block);
}

}  // namespace palomerine::container
