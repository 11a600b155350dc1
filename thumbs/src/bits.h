// bits.h: `BitReader` and `BitWriter`, the most-significant-bit-first bit
// access of the H.265 and Dolby Vision syntax (unescaped NAL unit payloads).
// Plain values; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace palomerine::thumbs {

// Reads from the bytes it is given. The first read past the end, or an
// Exp-Golomb code with more than 31 leading zero bits, makes the reader
// failed: every later read returns 0, so a parse checks failed() where it
// decides and once at its end.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool failed() const { return failed_; }
  void fail() {
    failed_ = true;
    pos_ = bytes_.size() * 8;
  }
  // Bits read so far, counted from the first bit of the bytes.
  std::size_t position() const { return pos_; }
  std::size_t bits_left() const { return bytes_.size() * 8 - pos_; }

  // n at most 32.
  std::uint32_t bits(std::uint32_t n) {
    if (n > 32 || n > bits_left()) {
      fail();
      return 0;
    }
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < n; ++i, ++pos_) value = value << 1 | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
    return static_cast<std::uint32_t>(value);
  }
  bool flag() { return bits(1) != 0; }
  void skip(std::uint64_t n) {
    if (n > bits_left()) {
      fail();
      return;
    }
    pos_ += static_cast<std::size_t>(n);
  }
  std::uint32_t ue() {
    std::uint32_t zeros = 0;
    while (!failed_ && bits(1) == 0) {
      if (++zeros > 31) fail();
    }
    if (failed_) return 0;
    return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + bits(zeros));
  }
  // se(v) and ue(v) codes have the same length.
  void skip_ue() { (void)ue(); }
  std::int64_t se() {
    const std::uint64_t k = ue();
    return k % 2 ? static_cast<std::int64_t>((k + 1) / 2) : -static_cast<std::int64_t>(k / 2);
  }
  // A value that must lie in [lo, hi]; outside it the reader fails.
  std::uint32_t within(std::uint32_t value, std::uint32_t lo, std::uint32_t hi) {
    if (value < lo || value > hi) fail();
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

class BitWriter {
 public:
  void bit(bool value) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (value) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (count_ % 8));
    ++count_;
  }
  // The low n bits of value, n at most 32.
  void bits(std::uint32_t value, std::uint32_t n) {
    for (std::uint32_t i = n; i-- > 0;) bit((value >> i) & 1);
  }
  // ue(v): v + 1 in binary behind as many 0 bits as it has bits after its leading 1.
  void ue(std::uint32_t v) {
    const std::uint64_t code = std::uint64_t{v} + 1;
    std::uint32_t length = 0;
    while ((code >> (length + 1)) != 0) ++length;
    for (std::uint32_t i = 0; i < length; ++i) bit(false);
    for (std::uint32_t i = length + 1; i-- > 0;) bit((code >> i) & 1);
  }
  // Bits [from, to) of `source`, which must hold them.
  void copy_bits(std::span<const std::uint8_t> source, std::size_t from, std::size_t to) {
    for (std::size_t pos = from; pos < to; ++pos) bit((source[pos / 8] >> (7 - pos % 8)) & 1);
  }
  // The stop bit and zero bits up to the next byte boundary.
  void stop_and_align() {
    bit(true);
    while (count_ % 8 != 0) bit(false);
  }
  std::size_t bit_count() const { return count_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t count_ = 0;
};

}  // namespace palomerine::thumbs
