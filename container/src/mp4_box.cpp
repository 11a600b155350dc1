/*
 * Steps through sibling boxes in memory, one per call; find_box drives that walk until a type
 * matches, so damage ahead of the wanted box hides it.
 */
#include "container/src/mp4_box.h"

namespace palomerine::container {

std::optional<Mp4Box> Mp4Children::next() {
  if (!fits(body_, offset_, 8)) return std::nullopt;
  std::uint64_t size = be_u32(body_, offset_);
  std::size_t header = 8;
  const std::size_t left = body_.size() - offset_;
  if (size == 0) {
    size = left;
  } else if (size == 1) {
    if (left < 16) return std::nullopt;
    size = be_u64(body_, offset_ + 8);
    header = 16;
  }
  // Compared with what is left, so the end of the child cannot overflow.
  if (size < header || size > left) return std::nullopt;
  Mp4Box box{fourcc_at(body_, offset_ + 4), body_.subspan(offset_ + header, size - header)};
  // The size is at least the 8-byte header here, so every step moves forward and the walk must
  // end.
  offset_ += size;
  return box;
}

std::optional<ByteView> find_box(ByteView body, std::string_view type) {
  Mp4Children children(body);
  while (auto box = children.next()) {
    if (box->type == type) return box->body;
  }
  return std::nullopt;
}

}  // namespace palomerine::container
