// The subtitle tracks of a moov and their line times from stsd, mdhd, stsz,
// stts and elst. Every field is checked against the bytes held; times are
// formed in 128 bits and saturate, so no table can overflow them.
#include "container/src/mp4_subtitles.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include "container/src/mp4.h"
#include "container/src/mp4_tables.h"

namespace palomerine::container {
namespace {

using Wide = unsigned __int128;
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturate(Wide value) { return value > kMaxU64 ? kMaxU64 : static_cast<std::uint64_t>(value); }

// The 32-bit field at offset 20 of a version 1 header, else at offset 12.
std::optional<std::uint32_t> versioned_u32(std::optional<ByteView> body) {
  if (!body || body->empty()) return std::nullopt;
  const std::size_t at = (*body)[0] == 1 ? 20 : 12;
  if (!fits(*body, at, 4)) return std::nullopt;
  return be_u32(*body, at);
}

bool is_subtitle_handler(ByteView mdia) {
  const auto hdlr = find_box(mdia, "hdlr");
  if (!hdlr || hdlr->size() < 12) return false;
  const std::string_view type = fourcc_at(*hdlr, 8);
  return type == "text" || type == "sbtl" || type == "subt" || type == "subp";
}

// The size up to which a sample of the format shows nothing, or nothing for a
// format whose lines cannot be timed from the tables.
std::optional<std::uint32_t> empty_sample_size(ByteView stbl) {
  const auto stsd = find_box(stbl, "stsd");
  if (!stsd || stsd->size() < 16) return std::nullopt;
  if (be_u32(*stsd, 8) > stsd->size() - 8) return std::nullopt;
  const std::string_view type = fourcc_at(*stsd, 12);
  if (type == "wvtt") return 8;  // an empty cue box
  if (type == "text" || type == "tx3g") return 2;  // a zero text length
  return std::nullopt;
}

// Where the presentation starts: P, the milliseconds of the leading empty
// edits, and M, the media time of the first real edit in media units.
struct EditStart {
  std::uint64_t offset_ms = 0;
  std::uint64_t media_start = 0;
};

std::optional<EditStart> edit_start(ByteView trak, std::uint32_t movie_timescale) {
  EditStart start;
  const auto elst = find_edts(trak);
  if (!elst) return start;
  if (elst->size() < 8) return std::nullopt;
  const std::uint32_t count = be_u32(*elst, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::optional<EditEntry> edit = edit_entry(*elst, i);
    if (!edit) return std::nullopt;
    if (edit->media_time >= 0) {
      start.media_start = static_cast<std::uint64_t>(edit->media_time);
      break;
    }
    start.offset_ms = saturate(Wide{start.offset_ms} + Wide{edit->duration} * 1000 / movie_timescale);
  }
  return start;
}

std::uint64_t to_ms(std::uint64_t offset_ms, Wide units, std::uint32_t timescale) {
  return saturate(Wide{offset_ms} + units * 1000 / timescale);
}

// The samples the stts entries time, at most `sample_count`; nothing when an
// entry runs past the box. Entries take 8 bytes each, so this costs what the
// box holds, however large the counts in it.
std::optional<std::uint64_t> timed_samples(ByteView stts, std::uint32_t entries, std::uint32_t sample_count) {
  std::uint64_t total = 0;
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::size_t at = 8 + std::size_t{e} * 8;
    if (!fits(stts, at, 8)) return std::nullopt;
    total += be_u32(stts, at);
  }
  return std::min<std::uint64_t>(total, sample_count);
}

// The lines of one text track, or nothing when a table is missing or damaged
// or when its samples would take more than what is left of `samples_left`.
std::optional<SubtitleLines> track_lines(ByteView trak, ByteView mdia, std::uint32_t empty_size,
                                         std::uint32_t movie_timescale, std::uint64_t& samples_left) {
  const auto mdhd = find_box(mdia, "mdhd");
  if (!mdhd || mdhd->empty() || mdhd->size() < ((*mdhd)[0] == 1 ? 24u : 16u)) return std::nullopt;
  const std::uint32_t timescale = *versioned_u32(mdhd);
  if (timescale == 0) return std::nullopt;
  const auto minf = find_box(mdia, "minf");
  const auto stbl = minf ? find_box(*minf, "stbl") : std::nullopt;
  if (!stbl) return std::nullopt;
  const auto stsz = find_box(*stbl, "stsz");
  const auto stts = find_box(*stbl, "stts");
  if (!stsz || stsz->size() < 12 || !stts || stts->size() < 8) return std::nullopt;
  const std::uint32_t default_size = be_u32(*stsz, 4);
  const std::uint32_t sample_count = be_u32(*stsz, 8);
  const std::uint32_t entries = be_u32(*stts, 4);
  if (entries == 0) return std::nullopt;
  const std::optional<EditStart> edit = edit_start(trak, movie_timescale);
  if (!edit) return std::nullopt;
  // A default size lets a few bytes of stts stand for millions of lines:
  // the walk and the list are bounded before they start.
  const std::optional<std::uint64_t> samples = timed_samples(*stts, entries, sample_count);
  if (!samples || *samples > samples_left) return std::nullopt;
  samples_left -= *samples;

  SubtitleLines lines;
  Wide time = 0;  // decode time of the next sample, in media units
  std::uint64_t k = 0;
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::size_t at = 8 + std::size_t{e} * 8;
    if (!fits(*stts, at, 8)) return std::nullopt;
    const std::uint32_t count = be_u32(*stts, at);
    const std::uint32_t delta = be_u32(*stts, at + 4);
    for (std::uint32_t j = 0; j < count && k < sample_count; ++j, ++k) {
      std::uint32_t size = default_size;
      if (size == 0) {
        const std::size_t entry = 12 + k * 4;
        if (!fits(*stsz, entry, 4)) return std::nullopt;
        size = be_u32(*stsz, entry);
      }
      const Wide end = time + delta;
      if (size > empty_size && end > edit->media_start) {
        const Wide skipped = std::min<Wide>(time, edit->media_start);
        lines.push_back({to_ms(edit->offset_ms, time - skipped, timescale),
                         to_ms(edit->offset_ms, end - edit->media_start, timescale)});
      }
      time = end;
    }
  }
  return lines;
}

std::set<std::uint32_t> chapter_tracks(const std::vector<ByteView>& traks) {
  std::set<std::uint32_t> ids;
  ChapterRefs refs{traks};
  while (auto id = next_be_u32_entry(refs)) ids.insert(*id);
  return ids;
}

}  // namespace

base::Result<std::vector<SubtitleLines>, ContainerError> mp4_subtitle_lines(ByteView moov) {
  if (find_box(moov, "mvex")) return base::unexpected(ContainerError::unsupported("fragmented MP4"));
  std::uint32_t movie_timescale = versioned_u32(find_box(moov, "mvhd")).value_or(0);
  if (movie_timescale == 0) movie_timescale = 1000;

  std::vector<ByteView> traks;
  Mp4Children children(moov);
  while (auto box = children.next()) {
    if (box->type == "trak") traks.push_back(box->body);
  }
  const std::set<std::uint32_t> chapters = chapter_tracks(traks);

  std::vector<SubtitleLines> tracks;
  std::uint64_t samples_left = kMaxSubtitleSamples;
  for (ByteView trak : traks) {
    const auto mdia = find_box(trak, "mdia");
    if (!mdia || !is_subtitle_handler(*mdia)) continue;
    if (chapters.contains(versioned_u32(find_box(trak, "tkhd")).value_or(0))) continue;
    SubtitleLines& lines = tracks.emplace_back();
    const auto minf = find_box(*mdia, "minf");
    const auto stbl = minf ? find_box(*minf, "stbl") : std::nullopt;
    const std::optional<std::uint32_t> empty_size = stbl ? empty_sample_size(*stbl) : std::nullopt;
    if (!empty_size) continue;
    if (auto found = track_lines(trak, *mdia, *empty_size, movie_timescale, samples_left)) lines = std::move(*found);
  }
  return tracks;
}

base::Result<std::vector<SubtitleLines>, ContainerError> read_mp4_subtitle_lines(Source& source) {
  auto moov = find_moov(source);
  if (!moov.has_value()) return base::unexpected(std::move(moov.error()));
  return mp4_subtitle_lines(moov.value());
}

}  // namespace palomerine::container
