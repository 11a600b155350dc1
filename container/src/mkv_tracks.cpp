// mkv_tracks.cpp: TrackEntry elements into MkvTrack records.
#include "container/src/mkv_tracks.h"

#include <string_view>

#include "base/src/utf8.h"
#include "container/src/mkv_ids.h"

namespace palomerine::container {
namespace {

namespace id = mkv_id;

// TrackType values that name a kind; every other value is Other.
MkvTrackKind track_kind(std::uint64_t type) {
  switch (type) {
    case 1: return MkvTrackKind::Video;
    case 2: return MkvTrackKind::Audio;
    case 17: return MkvTrackKind::Subtitle;
    default: return MkvTrackKind::Other;
  }
}

// An owned copy, so the track does not borrow from the Tracks body it was read from.
Bytes copy_of(ByteView body) { return Bytes(body.begin(), body.end()); }

// The bytes of a text element as UTF-8, every invalid sequence replaced by
// U+FFFD, without trailing U+0000.
std::string element_string(ByteView body) {
  // NULs are stripped after the repair and only from the end: "eng" padded with two NULs becomes
  // "eng", a NUL inside the text stays, and a body of NULs alone gives an empty string.
  std::string text = base::to_valid_utf8(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::optional<std::string> find_child_string(ByteView body, std::uint32_t element) {
  const auto child = find_child_element(body, element);
  // Only a missing element gives nothing; one that is present but empty gives an empty string.
  if (!child) return std::nullopt;
  return element_string(*child);
}

// The settings of the last header-stripping ContentEncoding; other
// compression algorithms leave the frames as they are for this reader.
Bytes header_strip_of(ByteView entry) {
  // Stays empty when no header-stripping encoding turns up, which means no bytes have to be put
  // back in front of a frame.
  Bytes strip;
  const auto encodings = find_child_element(entry, id::kContentEncodings);
  if (!encodings) return strip;
  constexpr std::uint64_t kHeaderStripping = 3;
  ChildScan scan(*encodings);
  while (auto encoding = scan.next()) {
    if (encoding->id != id::kContentEncoding) continue;
    const auto compression = find_child_element(encoding->body, id::kContentCompression);
    if (!compression) continue;
    const auto algo = find_child_element(*compression, id::kContentCompAlgo);
    // The empty test comes first, so a body without bytes is passed over before its value is read.
    if (!algo || algo->empty() || element_unsigned(*algo) != kHeaderStripping) continue;
    const auto settings = find_child_element(*compression, id::kContentCompSettings);
    // Assigned, not appended: after encodings with settings of 1 and then 4 bytes, only the 4
    // bytes remain, and a later one without settings clears what an earlier one left.
    strip = settings ? copy_of(*settings) : Bytes{};
  }
  return strip;
}

std::uint64_t unsigned_or(ByteView body, std::uint32_t element, std::uint64_t fallback) {
  return find_child_unsigned(body, element).value_or(fallback);
}

MkvVideo video_of(ByteView video) {
  MkvVideo out;
  out.pixel_width = unsigned_or(video, id::kPixelWidth, 0);
  out.pixel_height = unsigned_or(video, id::kPixelHeight, 0);
  // The pixel size must be read first because it is the fallback here, for each dimension on its
  // own: 720x576 pixels with only a DisplayWidth of 1024 give a display size of 1024x576.
  out.display_width = unsigned_or(video, id::kDisplayWidth, out.pixel_width);
  out.display_height = unsigned_or(video, id::kDisplayHeight, out.pixel_height);
  if (const auto colour = find_child_element(video, id::kColour)) {
    // Each field passes its current value as the fallback, so one the file leaves out keeps the
    // default MkvVideo gave it.
    out.matrix_coefficients = unsigned_or(*colour, id::kMatrixCoefficients, out.matrix_coefficients);
    out.range = unsigned_or(*colour, id::kRange, out.range);
    out.transfer_characteristics = unsigned_or(*colour, id::kTransferCharacteristics, out.transfer_characteristics);
    out.primaries = unsigned_or(*colour, id::kPrimaries, out.primaries);
  }
  return out;
}

// The last BlockAdditionMapping that carries a Dolby Vision configuration
// record fills the profile and the compatibility ID.
void read_dolby_vision(ByteView entry, MkvVideo& video) {
  // The record starts dv_version_major, dv_version_minor, then dv_profile (7
  // bits) in byte 2 and dv_bl_signal_compatibility_id (4 bits) at the top of
  // byte 4.
  constexpr std::size_t kRecordHead = 5;
  // Walks the TrackEntry itself, since the mappings are its children and lie beside the Video
  // element, not inside it.
  ChildScan scan(entry);
  while (auto mapping = scan.next()) {
    if (mapping->id != id::kBlockAdditionMapping) continue;
    const auto type = find_child_element(mapping->body, id::kBlockAddIdType);
    if (!type || type->empty()) continue;
    const std::uint64_t value = element_unsigned(*type);
    if (value != id::kBlockAddTypeDvcc && value != id::kBlockAddTypeDvvc) continue;
    const auto record = find_child_element(mapping->body, id::kBlockAddIdExtraData);
    // Bytes 2 and 4 are read below, so a shorter record is skipped whole and values from an
    // earlier mapping stay.
    if (!record || record->size() < kRecordHead) continue;
    // The shift drops the low bit, which belongs to the next field: a byte 2 of 0x10 gives profile
    // 8, and a byte 4 of 0x10 gives compatibility ID 1.
    video.dovi_profile = static_cast<std::uint8_t>((*record)[2] >> 1);
    video.dovi_compat_id = static_cast<std::uint8_t>((*record)[4] >> 4);
  }
}

// The first child `id` of `body` as a flag: empty is false, else whether its
// value is nonzero; `fallback` when there is none.
bool read_flag_element(ByteView body, std::uint32_t element, bool fallback) {
  const auto child = find_child_element(body, element);
  if (!child) return fallback;
  return !child->empty() && element_unsigned(*child) != 0;
}

std::optional<MkvTrack> track_of(ByteView entry) {
  const auto type = find_child_element(entry, id::kTrackType);
  const auto number = find_child_element(entry, id::kTrackNumber);
  const auto codec = find_child_element(entry, id::kCodecId);
  // Only presence counts here: an entry with an empty TrackType still becomes a track, of kind
  // Other. Returning nothing makes read_track_entry go on to the next entry.
  if (!type || !number || !codec) return std::nullopt;

  MkvTrack track;
  track.kind = type->empty() ? MkvTrackKind::Other : track_kind(element_unsigned(*type));
  track.number = element_unsigned(*number);
  track.codec_id = element_string(*codec);
  if (const auto priv = find_child_element(entry, id::kCodecPrivate)) track.codec_private = copy_of(*priv);
  track.name = find_child_string(entry, id::kName);
  track.language = find_child_string(entry, id::kLanguageBcp47);
  // The older Language element is consulted only when LanguageBcp47 is absent, so the BCP 47 tag
  // wins when a file carries both.
  if (!track.language) track.language = find_child_string(entry, id::kLanguage);
  // The last argument holds when the element is absent: a track that says nothing is enabled and
  // default, but not forced, hearing-impaired or commentary.
  track.flag_enabled = read_flag_element(entry, id::kFlagEnabled, true);
  track.flag_default = read_flag_element(entry, id::kFlagDefault, true);
  track.flag_forced = read_flag_element(entry, id::kFlagForced, false);
  track.flag_hearing_impaired = read_flag_element(entry, id::kFlagHearingImpaired, false);
  track.flag_commentary = read_flag_element(entry, id::kFlagCommentary, false);
  track.header_strip = header_strip_of(entry);
  if (const auto video = find_child_element(entry, id::kVideo)) {
    track.video = video_of(*video);
    // Runs after track.video is set because it writes into that value; a track without a Video
    // element never gets a Dolby Vision configuration.
    read_dolby_vision(entry, *track.video);
  }
  return track;
}

}  // namespace

std::optional<MkvTrack> read_track_entry(TracksCursor& cursor) {
  while (cursor.offset < cursor.body.size()) {
    const auto header = decode_element_header(cursor.body, cursor.offset);
    if (!header || header->size == kUnknownSize) break;
    const std::uint64_t start = cursor.offset + header->header_length;
    // Checked before the cursor moves and the body is cut out, so the subspan below stays inside
    // the Tracks body.
    if (header->size > cursor.body.size() - start) break;
    // Moved on before the element is judged, so skipped ones are not met again and the next call
    // resumes after the returned track. A 3-byte header at offset 0 with size 40 puts the cursor
    // at 43.
    cursor.offset = start + header->size;
    if (header->id != id::kTrackEntry) continue;
    if (auto track = track_of(cursor.body.subspan(start, header->size))) return track;
  }
  // After damage the cursor also goes to the end, so further calls return nothing at once instead
  // of decoding the same bad element again.
  cursor.offset = cursor.body.size();
  return std::nullopt;
}

std::vector<MkvTrack> read_mkv_tracks(ByteView tracks_body) {
  std::vector<MkvTrack> tracks;
  tracks.reserve(4);
  TracksCursor cursor{tracks_body};
  // The cap counts the tracks kept; entries that read_track_entry steps over do not use it up.
  while (tracks.size() < kMaxTracks) {
    auto track = read_track_entry(cursor);
    if (!track) break;
    tracks.push_back(std::move(*track));
  }
  return tracks;
}

}  // namespace palomerine::container
