// rpu_writer.h: makes Dolby Vision RPU units for the tests: a profile 5 RPU
// of rpu_type 2 with its mapping, display data, CRC-32 and trailing byte, as
// a NAL unit of type 62 with emulation prevention. Each field the reader
// checks can be set to a wrong value. The CRC and the escaping are the
// reader's own functions, each tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "thumbs/src/dovi_rpu.h"
#include "thumbs/src/nal_units.h"

namespace palomerine::thumbs::testing {

class BitWriter {
 public:
  void bits(std::uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  void bit(bool b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= std::uint8_t(0x80 >> (count_ % 8));
    ++count_;
  }
  void ue(std::uint64_t v) {
    const std::uint64_t x = v + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    bits(0, len);
    bits(x, len + 1);
  }
  void se(std::int64_t v) { ue(v > 0 ? std::uint64_t(2 * v - 1) : std::uint64_t(-2 * v)); }
  void align() {
    while (count_ % 8) bit(false);
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t count_ = 0;
};

struct TestCoefficient {
  std::int64_t integer = 0;
  std::uint32_t fraction = 0;
};

struct TestPiece {
  bool mmr = false;
  std::uint32_t order = 2;  // polynomial order (1 or 2) or MMR order (1 to 3)
  bool linear_interp = false;
  std::vector<TestCoefficient> coefficients;  // polynomial: order + 1; MMR: 7 x order
  TestCoefficient constant;
};

struct TestRpu {
  std::uint32_t rpu_type = 2;
  bool float_coefficients = false;
  std::uint32_t log2_denominator = 23;
  std::uint32_t bl_bit_depth = 10;
  bool disable_residual = true;
  bool use_previous = false;
  std::array<std::vector<std::uint32_t>, 3> pivots;  // first value, then increases
  std::array<std::vector<TestPiece>, 3> pieces;
  bool display = true;
  std::array<std::int16_t, 9> ycc_to_rgb{8192, 0, 0, 0, 8192, 0, 0, 0, 8192};
  std::array<std::uint32_t, 3> offsets{0, 0, 0};
  std::array<std::int16_t, 9> rgb_to_lms{16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  bool corrupt_crc = false;

  // Identity curves: one polynomial piece (0, 1) per component over the whole range.
  static TestRpu identity() {
    TestRpu rpu;
    for (int c = 0; c < 3; ++c) {
      rpu.pivots[c] = {0, 1023};
      rpu.pieces[c] = {TestPiece{false, 1, false, {{0, 0}, {1, 0}}, {}}};
    }
    return rpu;
  }
};

// The RPU unit: 7C 01, then the escaped payload.
inline std::vector<std::uint8_t> write_rpu(const TestRpu& t) {
  BitWriter w;
  w.bits(0x19, 8);
  w.bits(t.rpu_type, 6);
  w.bits(0, 11);  // rpu_format
  w.bits(0, 4);   // vdr_rpu_profile: 0 with a full-range base layer is profile 5
  w.bits(0, 4);   // vdr_rpu_level
  w.bit(true);    // vdr_seq_info_present_flag
  w.bit(false);   // chroma_resampling_explicit_filter_flag
  w.bits(t.float_coefficients ? 1 : 0, 2);
  if (!t.float_coefficients) w.ue(t.log2_denominator);
  w.bits(1, 2);  // vdr_rpu_normalized_idc
  w.bit(true);   // bl_video_full_range_flag
  w.ue(t.bl_bit_depth - 8);
  w.ue(4);  // el_bit_depth_minus8
  w.ue(4);  // vdr_bit_depth_minus8
  w.bit(false);
  w.bits(0, 3);
  w.bit(false);
  w.bit(t.disable_residual);
  w.bit(t.display);
  w.bit(t.use_previous);
  auto coefficient = [&](const TestCoefficient& c) {
    if (t.float_coefficients) {
      w.bits(c.fraction, 32);
    } else {
      w.se(c.integer);
      w.bits(c.fraction, int(t.log2_denominator));
    }
  };
  if (t.use_previous) {
    w.ue(0);
  } else {
    w.ue(0);  // vdr_rpu_id
    w.ue(0);  // mapping_color_space
    w.ue(0);  // mapping_chroma_format_idc
    for (int c = 0; c < 3; ++c) {
      w.ue(t.pivots[c].size() - 2);
      for (std::uint32_t p : t.pivots[c]) w.bits(p, int(t.bl_bit_depth));
    }
    w.ue(0);  // num_x_partitions_minus1
    w.ue(0);  // num_y_partitions_minus1
    for (int c = 0; c < 3; ++c) {
      for (const TestPiece& piece : t.pieces[c]) {
        w.ue(piece.mmr ? 1 : 0);
        if (!piece.mmr) {
          w.ue(piece.order - 1);
          if (piece.order == 1) w.bit(piece.linear_interp);
        } else {
          w.bits(piece.order - 1, 2);
          coefficient(piece.constant);
        }
        for (const TestCoefficient& k : piece.coefficients) coefficient(k);
      }
    }
  }
  if (t.display) {
    w.ue(0);  // affected_dm_metadata_id
    w.ue(0);  // current_dm_metadata_id
    w.ue(1);  // scene_refresh_flag
    for (std::int16_t v : t.ycc_to_rgb) w.bits(std::uint16_t(v), 16);
    for (std::uint32_t v : t.offsets) w.bits(v, 32);
    for (std::int16_t v : t.rgb_to_lms) w.bits(std::uint16_t(v), 16);
    w.bits(65535, 16);  // signal_eotf
    w.bits(0, 16);
    w.bits(0, 16);
    w.bits(0, 32);
    w.bits(12, 5);  // signal_bit_depth
    w.bits(0, 2);
    w.bits(0, 2);
    w.bits(1, 2);
    w.bits(62, 12);
    w.bits(3696, 12);
    w.bits(42, 10);
    w.ue(0);  // num_ext_blocks
  }
  w.align();
  std::vector<std::uint8_t> rpu = w.bytes();
  std::uint32_t crc = crc32_mpeg2(std::span(rpu).subspan(1));
  if (t.corrupt_crc) crc ^= 1;
  for (int i = 3; i >= 0; --i) rpu.push_back(std::uint8_t(crc >> (8 * i)));
  rpu.push_back(0x80);

  std::vector<std::uint8_t> nal{0x7C, 0x01};
  const std::vector<std::uint8_t> escaped = escape_nal(rpu);
  nal.insert(nal.end(), escaped.begin(), escaped.end());
  return nal;
}

}  // namespace palomerine::thumbs::testing
