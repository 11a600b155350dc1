// mp4_box.h: the boxes of an MP4 (ISO base media) file held in memory: their
// headers, the walk over the children of a box body, and big-endian fields.
// The MP4 reader and the MP4 path of the subtitle index walk boxes with these
// rules. Pure functions over borrowed bytes; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace palomerine::container {

using ByteView = std::span<const std::uint8_t>;

// One child box: its four-character type and its body (after the 8- or 16-byte
// header), both borrowed from the parent's bytes.
struct Mp4Box {
  std::string_view type;
  ByteView body;
};

// The children of a box body in order. A size of 0 means "to the end of the
// body"; a size of 1 takes the 64-bit size that follows the type. A header
// that does not fit, a size smaller than its header or a child that would end
// past the body ends the walk quietly: damage after a good child never hides it.
class Mp4Children {
 public:
  explicit Mp4Children(ByteView body) : body_(body) {}
  std::optional<Mp4Box> next();

 private:
  ByteView body_;
  std::size_t offset_ = 0;
};

// The body of the first child of `type` (four bytes), or nothing.
std::optional<ByteView> find_box(ByteView body, std::string_view type);

// True when `bytes` holds `len` bytes from `offset`; never overflows.
inline bool fits(ByteView bytes, std::size_t offset, std::size_t len) {
  return offset <= bytes.size() && len <= bytes.size() - offset;
}

// Big-endian fields; the caller has checked fits(bytes, offset, width).
inline std::uint16_t be_u16(ByteView bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}
inline std::uint32_t be_u32(ByteView bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
         std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}
inline std::uint64_t be_u64(ByteView bytes, std::size_t offset) {
  return std::uint64_t{be_u32(bytes, offset)} << 32 | be_u32(bytes, offset + 4);
}

// The four bytes at `offset` as a type to compare with "moov" and its kin; the
// caller has checked that they fit.
inline std::string_view fourcc_at(ByteView bytes, std::size_t offset) {
  return {reinterpret_cast<const char*>(bytes.data() + offset), 4};
}

}  // namespace palomerine::container
