// nal_units_test.cpp: start codes, emulation prevention and the RPU's CRC.
#include "thumbs/src/nal_units.h"

#include <gtest/gtest.h>

#include <string_view>

#include "thumbs/src/dovi_rpu.h"

namespace palomerine::thumbs {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> units_of(const Bytes& stream) {
  std::vector<Bytes> out;
  for (auto unit : split_nal_units(stream)) out.emplace_back(unit.begin(), unit.end());
  return out;
}

// Zeros ahead of a start code belong to neither unit: in 7, 0, 0, 0, 0, 1, 8 the first unit is
// just 7. With no code after them they stay in the last unit. Two codes in a row give an empty
// unit, so callers must check before reading a unit's first byte.
TEST(NalUnits, SplitAtThreeAndFourByteStartCodes) {
  const struct {
    const char* name;
    Bytes stream;
    std::vector<Bytes> units;
  } kCases[] = {
      {"too short", {0, 0}, {}},
      {"no start code", {1, 2, 3, 4}, {}},
      {"bytes before the first", {9, 9, 0, 0, 1, 0x40, 1}, {{0x40, 1}}},
      {"four-byte codes", {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 1}, {{0x40, 1}, {0x42, 1}}},
      {"trailing zeros before a code", {0, 0, 1, 7, 0, 0, 0, 0, 1, 8}, {{7}, {8}}},
      {"the last runs to the end", {0, 0, 1, 7, 0, 0}, {{7, 0, 0}}},
      {"empty unit", {0, 0, 1, 0, 0, 1, 5}, {{}, {5}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(units_of(c.stream), c.units);
  }
}

TEST(NalUnits, EmulationPreventionBothWays) {
  // A 3 goes in after two zeros when the next byte is 0 to 3, and the zero count then restarts:
  // five zeros and a 1 become 0 0 3 0 0 3 0 1. A following 4, or the end of the payload, needs
  // none.
  const Bytes payload{0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  const Bytes escaped = escape_nal(payload);
  EXPECT_EQ(escaped, (Bytes{0, 0, 3, 0, 0, 3, 0, 1, 0, 0, 3, 2, 0, 0, 3, 3, 0, 0, 4, 0, 0}));
  EXPECT_EQ(unescape_nal(escaped), payload);
  EXPECT_TRUE(split_nal_units(escaped).empty());  // no start code survives
}

TEST(NalUnits, Crc32Mpeg2CheckValue) {
  constexpr std::string_view kCheck = "123456789";
  EXPECT_EQ(crc32_mpeg2(std::span(reinterpret_cast<const std::uint8_t*>(kCheck.data()), kCheck.size())), 0x0376E6E7u);
  // No bytes leave the starting value as it is, since this CRC has no final inversion.
  EXPECT_EQ(crc32_mpeg2({}), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace palomerine::thumbs
