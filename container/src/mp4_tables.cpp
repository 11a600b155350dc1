/*
 * Bounds-checks big-endian table bodies and turns them into plain values for the sample walk and
 * the subtitle timing. The chunk tables are copied out whole or fail as a whole, while the sync
 * list is cut to what fits. Runs and edits are decoded one at a time from the borrowed bytes, so
 * those must outlive the reader. Only the run reader keeps state between calls, its byte offset.
 */
#include "container/src/mp4_tables.h"

namespace palomerine::container {
namespace {

ContainerError bad_tables() { return ContainerError::malformed("sample tables"); }

// The entry count at offset 4, when every one of its `entry_bytes`-wide
// entries from offset 8 fits in the body.
std::optional<std::uint32_t> whole_count(ByteView body, std::size_t entry_bytes) {
  if (!fits(body, 0, 8)) return std::nullopt;
  const std::uint32_t count = be_u32(body, 4);
  // Dividing the room left, rather than multiplying the count, cannot overflow; the check above
  // keeps the subtraction from wrapping. A 20-byte body has room for 12 / 4 = 3 narrow offsets or
  // 12 / 8 = 1 wide one.
  if (count > (body.size() - 8) / entry_bytes) return std::nullopt;
  return count;
}

template <std::size_t kWidth>
base::Result<std::vector<std::uint64_t>, ContainerError> collect_offsets(ByteView body) {
  const auto count = whole_count(body, kWidth);
  if (!count) return base::unexpected(bad_tables());
  std::vector<std::uint64_t> offsets;
  offsets.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t at = 8 + kWidth * i;
    offsets.push_back(kWidth == 4 ? be_u32(body, at) : be_u64(body, at));
  }
  return offsets;
}

}  // namespace

base::Result<std::vector<std::uint64_t>, ContainerError> collect_stco(ByteView body) {
  return collect_offsets<4>(body);
}

base::Result<std::vector<std::uint64_t>, ContainerError> collect_co64(ByteView body) {
  return collect_offsets<8>(body);
}

base::Result<std::vector<StscEntry>, ContainerError> collect_stsc(ByteView body) {
  if (!fits(body, 0, 8)) return base::unexpected(bad_tables());
  const std::uint32_t count = be_u32(body, 4);
  // The last entry needs only its first 8 bytes; the ones before it all 12.
  if (count > 0 && !fits(body, 8 + 12 * std::uint64_t{count - 1}, 8)) {
    return base::unexpected(bad_tables());
  }
  std::vector<StscEntry> entries;
  // The check above bounds this allocation by the body: with a count of 2, the last entry starts
  // at 20, so 28 bytes are enough.
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 8 + 12 * i;
    entries.push_back({be_u32(body, at), be_u32(body, at + 4)});
  }
  return entries;
}

std::vector<std::uint32_t> collect_stss(ByteView body) {
  std::vector<std::uint32_t> sync;
  if (!fits(body, 0, 8)) return sync;
  const std::size_t count = std::min<std::size_t>(be_u32(body, 4), (body.size() - 8) / 4);
  sync.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t number = be_u32(body, 8 + 4 * i);
    // Sync numbers count from 1; a 0 would wrap to the last possible sample.
    if (number != 0) sync.push_back(number - 1);
  }
  // Order and repeats are kept as stored; SampleWalker::is_sync passes over them.
  return sync;
}

std::optional<SampleRun> SampleRuns::next() {
  while (fits(body_, offset_, 8)) {
    SampleRun run{be_u32(body_, offset_), be_u32(body_, offset_ + 4)};
    // The offset moves only past runs that fit, so once the body runs out every later call also
    // returns nothing.
    offset_ += 8;
    if (run.count != 0) return run;
  }
  return std::nullopt;
}

std::optional<EditEntry> edit_entry(ByteView elst, std::uint32_t index) {
  if (elst.empty()) return std::nullopt;
  const bool wide = elst[0] == 1;
  const std::size_t entry_bytes = wide ? 20 : 12;
  const std::size_t at = 8 + std::size_t{index} * entry_bytes;
  if (!fits(elst, at, entry_bytes)) return std::nullopt;
  if (wide) return EditEntry{be_u64(elst, at), static_cast<std::int64_t>(be_u64(elst, at + 8))};
  // The cast to 32 bits signed comes before widening, so 0xFFFFFFFF becomes -1, an empty edit, and
  // not 4294967295.
  return EditEntry{be_u32(elst, at), static_cast<std::int32_t>(be_u32(elst, at + 4))};
}

std::uint64_t single_edit_shift(std::optional<ByteView> elst) {
  if (!elst || !fits(*elst, 0, 8) || be_u32(*elst, 4) != 1) return 0;
  const std::optional<EditEntry> edit = edit_entry(*elst, 0);
  // An empty edit's -1 gives 0 here, as converting it to unsigned would make a huge shift.
  return edit && edit->media_time > 0 ? static_cast<std::uint64_t>(edit->media_time) : 0;
}

}  // namespace palomerine::container
