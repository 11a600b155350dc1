// ebml_builder.h: EBML elements and small Matroska files built in tests, and
// files written from bytes. Where the exact bytes matter, tests spell them
// out instead.
#pragma once

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "container/src/source.h"

namespace palomerine::container::test {

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An ID as written, marker included: its significant bytes.
inline Bytes id_bytes(std::uint32_t id) {
  Bytes out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty() || (id >> shift) != 0) out.push_back(static_cast<std::uint8_t>(id >> shift));
  }
  return out;
}

// A size field of `length` bytes, or of the fewest that hold `size`.
inline Bytes size_bytes(std::uint64_t size, int length = 0) {
  if (length == 0) {
    length = 1;
    // All value bits set would read as the unknown-size marker.
    while (length < 8 && size >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
  }
  Bytes out(static_cast<std::size_t>(length));
  for (int i = length - 1; i >= 0; --i, size >>= 8) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size);
  out[0] |= static_cast<std::uint8_t>(0x80 >> (length - 1));
  return out;
}

inline Bytes el(std::uint32_t id, const Bytes& body) { return cat({id_bytes(id), size_bytes(body.size()), body}); }
inline Bytes el(std::uint32_t id, std::initializer_list<Bytes> children) { return el(id, cat(children)); }

inline Bytes uint_el(std::uint32_t id, std::uint64_t value) {
  Bytes body;
  do {
    body.insert(body.begin(), static_cast<std::uint8_t>(value));
    value >>= 8;
  } while (value != 0);
  return el(id, body);
}
inline Bytes str_el(std::uint32_t id, std::string_view text) { return el(id, Bytes(text.begin(), text.end())); }
inline Bytes double_el(std::uint32_t id, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  Bytes body;
  for (int shift = 56; shift >= 0; shift -= 8) body.push_back(static_cast<std::uint8_t>(bits >> shift));
  return el(id, body);
}

// EBML header of a Matroska file: EBMLVersion 1, DocType "matroska".
inline Bytes ebml_header() { return el(0x1A45DFA3, {uint_el(0x4286, 1), str_el(0x4282, "matroska")}); }

// A file of the EBML header and a Segment holding `children`.
inline Bytes mkv_file(std::initializer_list<Bytes> children) { return cat({ebml_header(), el(0x18538067, children)}); }

// The offset of the Segment's body in a file made by mkv_file whose Segment
// body is `segment_body_size` bytes long.
inline std::uint64_t segment_data_offset_for(std::uint64_t segment_body_size) {
  return ebml_header().size() + 4 + size_bytes(segment_body_size).size();
}

// A scratch file removed at the end of the test.
class ScratchFile {
 public:
  explicit ScratchFile(const Bytes& bytes) {
    path_ = ::testing::TempDir() + "palomerine-mkv-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
    write(bytes);
  }
  ~ScratchFile() { ::unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void write(const Bytes& bytes) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline Source local_source(const std::string& path) {
  auto source = open_source(path, {});
  EXPECT_TRUE(source.has_value());
  return std::move(source).value();
}

}  // namespace palomerine::container::test
