#include "container/src/mp4_sample_entry.h"

#include <string>
#include <string_view>

#include "base/src/utf8.h"

namespace palomerine::container {
namespace {

struct CodecRow {
  std::string_view entry_type;
  std::string_view codec_id;
};
// Dolby Vision entries (dvh1, dvhe) carry an HEVC base layer.
constexpr CodecRow kCodecs[] = {
    {"avc1", "V_MPEG4/ISO/AVC"},  {"avc3", "V_MPEG4/ISO/AVC"},  {"hev1", "V_MPEGH/ISO/HEVC"},
    {"hvc1", "V_MPEGH/ISO/HEVC"}, {"dvh1", "V_MPEGH/ISO/HEVC"}, {"dvhe", "V_MPEGH/ISO/HEVC"},
    {"av01", "V_AV1"},            {"vp09", "V_VP9"},
};

// A visual sample entry keeps its picture size at 24 and 26, and its child
// boxes after the 78 bytes of fixed fields.
constexpr std::size_t kWidthAt = 24;
constexpr std::size_t kHeightAt = 26;
constexpr std::size_t kChildrenAt = 78;

std::optional<std::string_view> codec_for(std::string_view entry_type) {
  for (const auto& row : kCodecs) {
    if (row.entry_type == entry_type) return row.codec_id;
  }
  return std::nullopt;
}

// "nclx": primaries, transfer and matrix as 16-bit code points, then a flag
// byte whose top bit means full range. Other colour types carry ICC profiles.
void read_colr(ByteView body, MkvVideo& video) {
  if (!fits(body, 0, 4) || fourcc_at(body, 0) != "nclx") return;
  video.primaries = body.size() >= 6 ? be_u16(body, 4) : 2;
  video.transfer_characteristics = body.size() >= 8 ? be_u16(body, 6) : 2;
  video.matrix_coefficients = body.size() >= 10 ? be_u16(body, 8) : 2;
  video.range = body.size() >= 11 && (body[10] & 0x80) ? 2 : 1;
}

// A Dolby Vision decoder configuration record: the 7-bit profile in byte 2,
// the base layer's compatibility id in the top nibble of byte 4.
void read_dovi(ByteView body, MkvVideo& video) {
  if (body.size() < 5) return;
  video.dovi_profile = static_cast<std::uint8_t>(body[2] >> 1);
  video.dovi_compat_id = static_cast<std::uint8_t>(body[4] >> 4);
}

// Pixel aspect as horizontal and vertical spacing; a 0 means nothing usable.
void read_pasp(ByteView body, MkvVideo& video) {
  const std::uint64_t horizontal = fits(body, 0, 4) ? be_u32(body, 0) : 1;
  const std::uint64_t vertical = fits(body, 4, 4) ? be_u32(body, 4) : 1;
  if (horizontal == 0 || vertical == 0) return;
  video.display_width = video.pixel_width * horizontal / vertical;  // below 2^48: no overflow
}

void read_entry_children(ByteView entry, MkvTrack& track, MkvVideo& video) {
  if (entry.size() <= kChildrenAt) return;
  Mp4Children children(entry.subspan(kChildrenAt));
  while (auto box = children.next()) {
    const std::string_view type = box->type;
    if (type == "avcC" || type == "av1C" || type == "hvcC") {
      track.codec_private.assign(box->body.begin(), box->body.end());
    } else if (type == "colr") {
      read_colr(box->body, video);
    } else if (type == "dvcC" || type == "dvvC") {
      read_dovi(box->body, video);
    } else if (type == "pasp") {
      read_pasp(box->body, video);
    }
  }
}

}  // namespace

base::Result<MkvTrack, ContainerError> read_sample_entry(ByteView stsd, std::uint32_t track_id) {
  // Version, flags and entry count come first; only the first entry is read.
  if (stsd.size() < 8) return base::unexpected(ContainerError::malformed("sample tables"));
  auto entry = Mp4Children(stsd.subspan(8)).next();
  if (!entry) return base::unexpected(ContainerError::malformed("sample tables"));

  MkvTrack track;
  const auto codec_id = codec_for(entry->type);
  if (!codec_id) {
    return base::unexpected(ContainerError::unsupported("video codec " + base::to_valid_utf8(entry->type)));
  }
  track.codec_id = std::string(*codec_id);
  track.number = track_id;
  track.kind = MkvTrackKind::Video;

  MkvVideo video;
  const ByteView body = entry->body;
  video.pixel_width = fits(body, kWidthAt, 2) ? be_u16(body, kWidthAt) : 0;
  video.pixel_height = fits(body, kHeightAt, 2) ? be_u16(body, kHeightAt) : 0;
  video.display_width = video.pixel_width;
  read_entry_children(body, track, video);
  video.display_height = video.pixel_height;
  track.video = video;
  return track;
}

}  // namespace palomerine::container
