#include "thumbs/src/codec_setup.h"

#include <cstddef>
#include <span>

namespace palomerine::thumbs {
namespace {

using ByteView = std::span<const std::uint8_t>;

constexpr std::uint8_t kStartCode[] = {0x00, 0x00, 0x00, 0x01};

std::uint16_t be16(ByteView bytes, std::size_t pos) {
  return static_cast<std::uint16_t>(bytes[pos] << 8 | bytes[pos + 1]);
}

// One length-prefixed unit at `pos`: appended to `prefix`, `pos` moved past
// it. False when the length or the unit runs past the end.
bool take_unit(ByteView record, std::size_t& pos, Bytes& prefix) {
  if (record.size() - pos < 2) return false;
  const std::size_t length = be16(record, pos);
  pos += 2;
  if (length > record.size() - pos) return false;
  append_annexb_unit(prefix, record.subspan(pos, length));
  pos += length;
  return true;
}

// avcC: version, profile, compatibility, level, length size, then the SPS
// and the PPS lists.
base::Result<CodecSetup, ThumbsError> avc_setup(ByteView record) {
  CodecSetup setup{CodecKind::Avc, {}, 0};
  if (record.size() <= 6 || record[0] != 1) return setup;
  setup.nal_length_size = static_cast<std::uint8_t>((record[4] & 0x03) + 1);
  std::size_t pos = 6;
  const auto short_record = base::unexpected(ThumbsError::decode("short avcC"));
  for (int i = 0, sps = record[5] & 0x1F; i < sps; ++i) {
    if (!take_unit(record, pos, setup.prefix)) return short_record;
  }
  if (pos < record.size()) {
    const int pps = record[pos++];
    for (int i = 0; i < pps; ++i) {
      if (!take_unit(record, pos, setup.prefix)) return short_record;
    }
  }
  return setup;
}

// hvcC: 22 bytes of profile and format fields, then the arrays of units.
base::Result<CodecSetup, ThumbsError> hevc_setup(ByteView record) {
  CodecSetup setup{CodecKind::Hevc, {}, 0};
  if (record.size() <= 22) return setup;
  setup.nal_length_size = static_cast<std::uint8_t>((record[21] & 0x03) + 1);
  const auto short_record = base::unexpected(ThumbsError::decode("short hvcC"));
  std::size_t pos = 23;
  for (int array = 0, arrays = record[22]; array < arrays; ++array) {
    if (record.size() - pos < 3) return short_record;
    const std::size_t units = be16(record, pos + 1);
    pos += 3;
    for (std::size_t i = 0; i < units; ++i) {
      if (!take_unit(record, pos, setup.prefix)) return short_record;
    }
  }
  return setup;
}

}  // namespace

void append_annexb_unit(Bytes& out, std::span<const std::uint8_t> unit) {
  out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
  out.insert(out.end(), unit.begin(), unit.end());
}

base::Result<CodecSetup, ThumbsError> make_codec_setup(const container::MkvTrack& track) {
  const ByteView record = track.codec_private;
  const std::string& id = track.codec_id;
  if (id == "V_MPEG4/ISO/AVC") return avc_setup(record);
  if (id == "V_MPEGH/ISO/HEVC") return hevc_setup(record);
  if (id == "V_AV1") {
    // The av1C record's four fixed bytes; the configuration OBUs follow.
    CodecSetup setup{CodecKind::Av1, {}, 0};
    if (record.size() > 4) setup.prefix.assign(record.begin() + 4, record.end());
    return setup;
  }
  if (id == "V_VP9") return CodecSetup{CodecKind::Vp9, {}, 0};
  if (id == "V_MPEG2" || id == "V_MPEG1") return CodecSetup{CodecKind::Mpeg2, track.codec_private, 0};
  return base::unexpected(ThumbsError::decode("codec " + id));
}

}  // namespace palomerine::thumbs
