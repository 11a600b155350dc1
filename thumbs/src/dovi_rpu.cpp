// dovi_rpu.cpp: the RPU syntax, as far as the reshaping and the colour
// numbers need it, and the carrying over of what an RPU leaves out.
#include "thumbs/src/dovi_rpu.h"

#include <algorithm>

#include "thumbs/src/bits.h"
#include "thumbs/src/nal_units.h"

namespace palomerine::thumbs {
namespace {

// The format's own limits.
constexpr std::uint32_t kMaxPivots = 9;  // 8 pieces
constexpr std::uint32_t kMaxRpuId = 15;
constexpr std::uint8_t kRpuPrefix = 0x19;
constexpr std::uint8_t kRpuType62 = 0x7C;  // the first header byte, layer bit aside

// The float form leaves the integer part at 0, matching what rpu_coefficient_value reads. In fixed
// point the signed integer precedes the fraction in the stream, so the two reads can't be swapped.
RpuCoefficient coefficient(BitReader& r, const RpuCoefficientFormat& f) {
  if (f.ieee_float) return {0, r.bits(32)};
  const std::int64_t integer = r.se();
  return {integer, r.bits(f.log2_denominator)};
}

// Reads the pivots of all three components before any piece, as the stream orders them. On false
// the mapping may be half filled, and parse_dovi_rpu then discards it.
bool read_mapping(BitReader& r, const ParsedRpu& rpu, std::array<RpuComponentMapping, 3>& mapping) {
  (void)r.ue();  // mapping_color_space
  (void)r.ue();  // mapping_chroma_format_idc
  for (RpuComponentMapping& component : mapping) {
    // The stream codes the count less two: 0 means 2 pivots, 7 means 9.
    const std::uint32_t pivots = r.within(r.ue(), 0, kMaxPivots - 2) + 2;
    if (r.failed()) return false;
    for (std::uint32_t i = 0; i < pivots; ++i) component.pivots.push_back(r.bits(rpu.bl_bit_depth));
  }
  (void)r.ue();  // num_x_partitions_minus1
  (void)r.ue();  // num_y_partitions_minus1
  for (RpuComponentMapping& component : mapping) {
    // One piece lies between each pair of neighbouring pivots, so 9 pivots are followed by 8
    // pieces. Testing failed() in the loops stops them from piling up entries once the reader has
    // run into an error.
    for (std::size_t i = 0; i + 1 < component.pivots.size() && !r.failed(); ++i) {
      RpuPiece piece;
      piece.is_mmr = r.within(r.ue(), 0, 1) == 1;
      if (!piece.is_mmr) {
        // A coded 0 is a linear piece and 1 a quadratic one; the loop below reads order + 1
        // coefficients, thus 2 or 3.
        const std::uint32_t order = r.within(r.ue(), 0, 1) + 1;
        // Linear interpolation between pivots has no use in profile 5.
        if (order == 1 && r.flag()) return false;
        for (std::uint32_t k = 0; k <= order && !r.failed(); ++k) piece.poly.push_back(coefficient(r, rpu.format));
      } else {
        piece.mmr_order = r.within(r.bits(2), 0, 2) + 1;
        // The constant precedes the coefficients in the stream, although it is kept apart from
        // them. Order 3 is followed by 21 coefficients.
        piece.mmr_constant = coefficient(r, rpu.format);
        for (std::uint32_t k = 0; k < piece.mmr_order * 7 && !r.failed(); ++k) piece.mmr_coefficients.push_back(coefficient(r, rpu.format));
      }
      component.pieces.push_back(std::move(piece));
    }
  }
  return !r.failed();
}

// Reads without checking for errors; the caller tests failed() afterwards, before the result is
// returned.
ParsedRpu::Display read_display(BitReader& r) {
  ParsedRpu::Display d;
  (void)r.within(r.ue(), 0, kMaxRpuId);  // affected_dm_metadata_id
  (void)r.within(r.ue(), 0, kMaxRpuId);  // current_dm_metadata_id
  (void)r.ue();                          // scene_refresh_flag
  for (auto& c : d.ycc_to_rgb) c = static_cast<std::int16_t>(r.bits(16));
  for (auto& o : d.ycc_to_rgb_offsets) o = r.bits(32);
  for (auto& c : d.rgb_to_lms) c = static_cast<std::int16_t>(r.bits(16));
  return d;
}

}  // namespace

std::optional<ParsedRpu> parse_dovi_rpu(std::span<const std::uint8_t> nal) {
  // The mask ignores the lowest bit, so 0x7C and 0x7D both pass; 0x7C >> 1 is 62. The length check
  // makes it valid to cut off the two header bytes.
  if (nal.size() < 3 || (nal[0] & 0xFE) != kRpuType62) return std::nullopt;
  // Emulation prevention bytes have to go first, because the CRC and the bit positions below refer
  // to the unescaped bytes.
  const std::vector<std::uint8_t> rpu = unescape_nal(nal.subspan(2));
  // Prefix, at least one byte of header, the CRC-32 and the trailing 80.
  if (rpu.size() < 7 || rpu.front() != kRpuPrefix || rpu.back() != 0x80) return std::nullopt;
  const std::span<const std::uint8_t> checked(rpu.data() + 1, rpu.size() - 2);
  if (crc32_mpeg2(checked) != 0) return std::nullopt;

  // Six bytes are dropped in total: the prefix, four of CRC and the trailing byte.
  BitReader r(std::span(rpu.data() + 1, rpu.size() - 6));  // header and payload, before the CRC
  ParsedRpu out;
  if (r.bits(6) != 2) return std::nullopt;  // rpu_type
  const std::uint32_t rpu_format = r.bits(11);
  (void)r.bits(8);  // vdr_rpu_profile, vdr_rpu_level
  bool residual = false;
  if (r.flag()) {   // vdr_seq_info_present_flag
    (void)r.flag();  // chroma_resampling_explicit_filter_flag
    const std::uint32_t type = r.within(r.bits(2), 0, 1);
    out.format.ieee_float = type == 1;
    out.format.log2_denominator = out.format.ieee_float ? 32 : r.within(r.ue(), 13, 32);
    (void)r.bits(3);  // vdr_rpu_normalized_idc, bl_video_full_range_flag
    // Without this block bl_bit_depth stays 0, and the check further down rejects the RPU.
    if ((rpu_format & 0x700) == 0) {
      out.bl_bit_depth = r.within(r.ue(), 0, 8) + 8;
      (void)r.within(r.ue(), 0, 8);  // el_bit_depth_minus8
      (void)r.within(r.ue(), 0, 8);  // vdr_bit_depth_minus8
      (void)r.bits(5);               // resampling flags and reserved bits
      residual = !r.flag();          // disable_residual_flag
    }
  }
  if (r.failed() || out.bl_bit_depth == 0) return std::nullopt;
  // Profile 5 has no enhancement layer: a residual would need one.
  if (residual) return std::nullopt;
  // The flag comes before the mapping but the data it announces comes after, so it is held until
  // the mapping has been read.
  const bool display = r.flag();
  // Reusing a mapping leaves out.mapping empty, which tells read_rpu to take the curves of the
  // current record.
  if (r.flag()) {  // use_prev_vdr_rpu_flag
    (void)r.within(r.ue(), 0, kMaxRpuId);
  } else {
    (void)r.within(r.ue(), 0, kMaxRpuId);  // vdr_rpu_id
    std::array<RpuComponentMapping, 3> mapping;
    if (r.failed() || !read_mapping(r, out, mapping)) return std::nullopt;
    out.mapping = std::move(mapping);
  }
  if (display) out.display = read_display(r);
  if (r.failed()) return std::nullopt;
  return out;
}

std::uint32_t crc32_mpeg2(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t byte : bytes) {
    crc ^= std::uint32_t{byte} << 24;
    // Shifts one bit out at the top and XORs in the polynomial when that bit was 1; << binds
    // tighter than ^, so the shift happens first.
    for (int i = 0; i < 8; ++i) crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

DoviNumbers dovi_numbers(const ParsedRpu::Display& d) {
  static constexpr float kF[9] = {3.0644188f,    -2.1659768f,   0.10155818f, -0.65612108f, 1.7855412f,
                                  -0.12943749f, 0.017363209f, -0.047251541f, 1.0300425f};
  DoviNumbers n{};
  // Fixed point to float: 8192 becomes 1.0, and below an offset of 134217728 becomes 0.5.
  for (int i = 0; i < 9; ++i) n[i] = static_cast<float>(d.ycc_to_rgb[i]) / 8192.0f;
  for (int i = 0; i < 3; ++i) n[9 + i] = static_cast<float>(d.ycc_to_rgb_offsets[i]) / 268435456.0f;
  // Folds two matrices into one, kF times the RPU's rgb_to_lms, stored row by row from index 12.
  // An rgb_to_lms with 16384 on its diagonal and 0 elsewhere would leave kF itself.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += kF[3 * i + k] * (static_cast<float>(d.rgb_to_lms[3 * k + j]) / 16384.0f);
      n[12 + 3 * i + j] = sum;
    }
  }
  return n;
}

std::optional<DoviRecord> read_rpu(std::span<const std::uint8_t> keyframe, const DoviRecord* current) {
  std::optional<ParsedRpu> rpu;
  for (std::span<const std::uint8_t> unit : split_nal_units(keyframe)) {
    if (unit.size() >= 3 && (unit[0] & 0xFE) == kRpuType62) {
      rpu = parse_dovi_rpu(unit);
      // The search ends even if that unit was rejected; a later RPU unit is not tried in its
      // place.
      break;  // only the first RPU unit counts
    }
  }
  if (!rpu) return std::nullopt;

  std::shared_ptr<const ReshapingCurves> curves;
  if (rpu->mapping) {
    auto built = std::make_shared<ReshapingCurves>();
    bool usable = true;
    for (int c = 0; c < 3 && usable; ++c) {
      std::optional<ComponentCurve> curve = build_reshaping_curves(rpu->bl_bit_depth, rpu->format, (*rpu->mapping)[c]);
      usable = curve.has_value();
      if (usable) built->components[c] = std::move(*curve);
    }
    if (usable) {
      // build_reshaping_curves sees one component at a time, so the highest order over all three
      // is gathered once they are built. apply_dovi_reshaping relies on it to decide which powers
      // to compute.
      for (const ComponentCurve& curve : built->components) {
        for (const CurvePiece& piece : curve.pieces) {
          if (piece.kind == CurvePiece::Kind::Mmr) built->max_mmr_order = std::max(built->max_mmr_order, piece.order);
        }
      }
      curves = std::move(built);
    }
  }
  // A mapping that could not be built is handled like an absent one: the current curves are
  // shared, while display data in the new RPU still applies. Without a current record there is
  // nothing to fall back on.
  if (!curves) {
    if (!current) return std::nullopt;
    curves = current->curves;
  }
  DoviRecord record;
  record.curves = std::move(curves);
  if (rpu->display) {
    record.numbers = dovi_numbers(*rpu->display);
  } else if (current) {
    record.numbers = current->numbers;
  } else {
    // Curves alone don't make a record, so a first RPU without display data gives none.
    return std::nullopt;
  }
  return record;
}

}  // namespace palomerine::thumbs
