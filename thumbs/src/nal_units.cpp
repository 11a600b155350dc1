// nal_units.cpp: start codes and emulation prevention.
#include "thumbs/src/nal_units.h"

namespace palomerine::thumbs {

// The spans point into `s`, so its bytes must outlive them. Two start codes in a row give an empty
// unit.
std::vector<std::span<const std::uint8_t>> split_nal_units(std::span<const std::uint8_t> s) {
  std::vector<std::span<const std::uint8_t>> units;
  if (s.size() < 3) return units;
  std::size_t begin = 0;
  bool in_unit = false;
  std::size_t i = 0;
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (in_unit) {
        // In 00 00 01 26 AF 00 00 00 01 the second start code matches at index 6; the end moves
        // back to 5 and the unit is 26 AF.
        std::size_t end = i;
        while (end > begin && s[end - 1] == 0) --end;
        units.push_back(s.subspan(begin, end - begin));
      }
      begin = i + 3;
      in_unit = true;
      i += 3;
    } else {
      ++i;
    }
  }
  if (in_unit) units.push_back(s.subspan(begin));
  return units;
}

namespace {

// Calls keep(byte, index) for every byte of `unit` that is no emulation
// prevention byte.
template <class Keep>
void for_each_kept_byte(std::span<const std::uint8_t> unit, Keep keep) {
  int zeros = 0;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    const std::uint8_t byte = unit[i];
    // 00 00 03 01 becomes 00 00 01. The count restarts after a dropped byte, so in 00 00 03 03 the
    // second 03 is kept.
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    keep(byte, i);
  }
}

}  // namespace

std::vector<std::uint8_t> unescape_nal(std::span<const std::uint8_t> unit) {
  std::vector<std::uint8_t> out;
  out.reserve(unit.size());
  for_each_kept_byte(unit, [&](std::uint8_t byte, std::size_t) { out.push_back(byte); });
  return out;
}

UnescapedNal unescape_nal_indexed(std::span<const std::uint8_t> unit) {
  UnescapedNal out;
  out.bytes.reserve(unit.size());
  out.escaped_index.reserve(unit.size());
  for_each_kept_byte(unit, [&](std::uint8_t byte, std::size_t index) {
    out.bytes.push_back(byte);
    // For 00 00 03 01 the indexes are 0, 1 and 3, skipping the dropped byte.
    out.escaped_index.push_back(index);
  });
  return out;
}

std::vector<std::uint8_t> escape_nal(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out;
  out.reserve(payload.size() + payload.size() / 64 + 1);
  int zeros = 0;
  for (std::uint8_t byte : payload) {
    // 03 itself is escaped too, or unescaping would drop it. The inserted byte breaks the run of
    // zeros: 00 00 00 00 becomes 00 00 03 00 00.
    if (zeros >= 2 && byte < 4) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

}  // namespace palomerine::thumbs
