// find_moov: the walk over the top-level boxes of a file to its movie box.
#include <algorithm>
#include <string>

#include "container/src/mp4.h"

namespace palomerine::container {
namespace {

// A two-hour film's moov holds a few MiB; anything far beyond that is a
// hostile size, and reading it would fetch it all into memory.
constexpr std::uint64_t kMaxMoovBytes = 64ull << 20;
// Real files have a handful of top-level boxes. The caps stop a file of tiny
// boxes from costing a read (a request, remotely) per box: the first counts
// every box, the second only headers that the source's window did not hold.
constexpr int kMaxTopLevelBoxes = 10'000;
constexpr std::uint32_t kMaxHeaderReads = 64;

struct TopBox {
  std::uint64_t size = 0;
  std::uint64_t header = 8;
  std::string_view type;
};

ContainerError too_many_boxes() { return ContainerError::unsupported("too many top-level boxes"); }

base::Result<Bytes, ContainerError> read_whole_moov(Source& source, std::uint64_t position, const TopBox& box) {
  if (box.size < box.header) return base::unexpected(ContainerError::malformed("box header"));
  if (box.size - box.header > kMaxMoovBytes) return base::unexpected(ContainerError::unsupported("moov over 64 MiB"));
  // A moov cut short by the end of the file is read as far as it goes: a
  // file whose last boxes are missing often still holds every track whole,
  // and the box walks stop at a child that does not fit. Where the size is
  // known nothing past the end is asked for.
  std::uint64_t length = box.size;
  if (const auto known = source.known_size) length = *known > position ? std::min(length, *known - position) : 0;
  auto bytes = source_read_at(source, position, length);
  if (!bytes.has_value()) return bytes;
  Bytes& moov = bytes.value();
  if (moov.size() < box.header) return base::unexpected(ContainerError::malformed("box header"));
  moov.erase(moov.begin(), moov.begin() + static_cast<std::ptrdiff_t>(box.header));
  return bytes;
}

}  // namespace

base::Result<Bytes, ContainerError> find_moov(Source& source) {
  std::uint64_t position = 0;
  const std::uint32_t requests_before = source.requests_made;
  for (int boxes = 0;; ++boxes) {
    if (boxes == kMaxTopLevelBoxes || source.requests_made - requests_before >= kMaxHeaderReads) {
      return base::unexpected(too_many_boxes());
    }
    auto read = source_read_at(source, position, 16);
    if (!read.has_value()) return base::unexpected(std::move(read).error());
    const ByteView head = read.value();
    // The end of the file (or a box reaching to it) before any moov.
    if (head.size() < 8) return base::unexpected(ContainerError::malformed("MP4 without moov"));
    TopBox box{be_u32(head, 0), 8, fourcc_at(head, 4)};
    if (box.size == 1) {
      if (head.size() < 16) return base::unexpected(ContainerError::malformed("box header"));
      box.size = be_u64(head, 8);
      box.header = 16;
    }
    if (box.size == 0) return base::unexpected(ContainerError::malformed("MP4 without moov"));
    if (position == 0) {
      if (box.type != "ftyp") return base::unexpected(ContainerError::unsupported("not MP4"));
    } else if (box.type == "moof") {
      return base::unexpected(ContainerError::unsupported("fragmented MP4"));
    } else if (box.type == "moov") {
      return read_whole_moov(source, position, box);
    }
    const std::uint64_t step = box.size < 9 ? 8 : box.size;
    // Wrapping around would start the walk again at the top of the file.
    if (step > UINT64_MAX - position) return base::unexpected(ContainerError::malformed("box header"));
    position += step;
  }
}

}  // namespace palomerine::container
