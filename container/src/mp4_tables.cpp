#include "container/src/mp4_tables.h"

namespace palomerine::container {
namespace {

ContainerError bad_tables() { return ContainerError::malformed("sample tables"); }

// The entry count at offset 4, when every one of its `entry_bytes`-wide
// entries from offset 8 fits in the body.
std::optional<std::uint32_t> whole_count(ByteView body, std::size_t entry_bytes) {
  if (!fits(body, 0, 8)) return std::nullopt;
  const std::uint32_t count = be_u32(body, 4);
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
  return sync;
}

std::optional<SampleRun> SampleRuns::next() {
  while (fits(body_, offset_, 8)) {
    SampleRun run{be_u32(body_, offset_), be_u32(body_, offset_ + 4)};
    offset_ += 8;
    if (run.count != 0) return run;
  }
  return std::nullopt;
}

}  // namespace palomerine::container
