// nal_units.h: the NAL units of an H.265 Annex B byte stream and their
// payload without emulation prevention bytes. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace palomerine::thumbs {

// The units between start codes (00 00 01, with or without a leading zero),
// in order; zero bytes right before a start code belong to no unit, the last
// unit runs to the end. Bytes before the first start code are no unit.
std::vector<std::span<const std::uint8_t>> split_nal_units(std::span<const std::uint8_t> stream);

// The unit with every 03 that follows two zero bytes removed.
std::vector<std::uint8_t> unescape_nal(std::span<const std::uint8_t> unit);

// The same, and for every kept byte its index in `unit`.
struct UnescapedNal {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> escaped_index;
};
UnescapedNal unescape_nal_indexed(std::span<const std::uint8_t> unit);

// The reverse: an 03 goes in before any byte below 4 that follows two zero
// bytes, so the unit holds no start code.
std::vector<std::uint8_t> escape_nal(std::span<const std::uint8_t> payload);

}  // namespace palomerine::thumbs
