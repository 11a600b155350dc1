// The embedded-subtitle index: its build on the "subtitle-index" thread, its
// answer, and the collector of followed lines. Only timing tables are read:
// no subtitle data is fetched, so the build fits tight budgets.
#include "core/src/embedded/subtitles/subtitle_index.h"

#include <mutex>

#include "base/src/log.h"
#include "base/src/saturating_cast.h"
#include "base/src/thread.h"
#include "container/src/mkv_cues.h"
#include "container/src/mkv_layout.h"
#include "container/src/mp4_subtitles.h"
#include "container/src/source.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/subtitles/subtitle_cue_lines.h"
#include "core/src/player/player_log.h"

namespace palomerine::core::embedded {
namespace {

using container::ContainerError;
using container::SubtitleLines;

// Most files keep their headers in the first 256 KiB; the cues or the moov
// are then the only other read.
constexpr std::uint64_t kIndexProbeBytes = 262'144;
// Tracks with this codec id have their cue points paired into show and clear; other subtitle
// tracks are timed as text.
constexpr std::string_view kPgsCodec = "S_HDMV/PGS";

// Whole milliseconds stay exact as doubles up to 2^53, so collect_subtitle_lines can turn them
// back into integer keys.
std::vector<bridge::TimeRange> as_ranges(const SubtitleLines& lines) {
  std::vector<bridge::TimeRange> ranges;
  ranges.reserve(lines.size());
  for (const container::SubtitleLine& line : lines) {
    ranges.push_back({static_cast<double>(line.start_ms), static_cast<double>(line.end_ms)});
  }
  return ranges;
}

// Adds one list for each subtitle track, in file order, even when a track has no lines. The later
// matching with the player's tracks goes by position, so leaving one out would shift the rest.
base::Result<std::vector<SubtitleLines>, ContainerError> mkv_subtitle_lines(container::Source& source) {
  auto layout = container::open_mkv(source);
  if (!layout.has_value()) return base::unexpected(std::move(layout.error()));
  // The pointers refer to tracks owned by `layout`, which must outlive the loop at the end.
  std::vector<const container::MkvTrack*> subtitles;
  for (const container::MkvTrack& track : layout.value().tracks) {
    if (track.kind == container::MkvTrackKind::Subtitle) subtitles.push_back(&track);
  }
  std::vector<SubtitleLines> tracks;
  // A file without subtitle tracks is a success with no lists, and its cues are not read.
  if (subtitles.empty()) return tracks;
  auto cues = container::read_mkv_cues(layout.value(), source);
  if (!cues.has_value()) return base::unexpected(std::move(cues.error()));
  // The player rebases the file's timestamps to its first one: the page's
  // positions, and so the lines, count from there.
  const container::MkvTimeline timeline = container::mkv_timeline(layout.value(), cues.value());
  for (const container::MkvTrack* track : subtitles) {
    const std::vector<CuePoint> points = track_cue_points(cues.value(), track->number, timeline);
    tracks.push_back(track->codec_id == kPgsCodec ? bitmap_cue_lines(points) : text_cue_lines(points));
  }
  return tracks;
}

// The thread's body: reads, logs, and stores the index unless another file
// was loaded meanwhile, then sends the followed lines and, when the page
// asked, the index.
void build_subtitle_index(std::string url, IndexHeaders headers, std::shared_ptr<SubtitleIndexState> state,
                          bridge::EventSink sink) {
  // The deadline counts from the start of this thread's work. The read runs before the mutex is
  // taken, so the main thread and "mpv-events" are not held up by slow requests.
  auto read = read_subtitle_index(url, headers, std::chrono::steady_clock::now() + kIndexDeadline);
  // Stays empty when the read fails and is stored all the same: an index that is present but empty
  // marks the file as tried, so spawn_subtitle_index does not start over.
  FileSubtitleIndex index;
  if (read.has_value()) {
    index = std::move(read.value());
    LOG_INFO(player::kPlayerLogTarget, "subtitle index tracks=" + std::to_string(index.size()));
  } else {
    LOG_INFO(player::kPlayerLogTarget, "subtitle index unavailable: " + container::container_error_fmt(read.error()));
  }
  std::lock_guard lock(state->mutex);
  SubtitleIndexFields& fields = state->fields;
  // Another file was loaded meanwhile: this index is of no use.
  if (!fields.source || fields.source->url != url) return;
  // Stored before the lookup and the event below, which both read it from `fields`.
  fields.source->index = std::move(index);
  fields.indexing = false;
  if (auto ranges = lookup_subtitle_index(fields)) {
    if (auto event = collect_subtitle_lines(fields, *ranges)) sink(std::move(*event));
  }
  // A request made while the build ran is answered here, also after a failed build, when the event
  // carries no tracks.
  if (fields.index_requested) sink(build_subtitle_index_event(fields));
}

}  // namespace

// Opens the source under the budgets, tells Matroska from MP4 by the first bytes, and hands the
// source to the matching reader. An error at any step is returned as it came, and no partial index
// is given.
base::Result<FileSubtitleIndex, ContainerError> read_subtitle_index(const std::string& url,
                                                                    const IndexHeaders& headers,
                                                                    std::chrono::steady_clock::time_point deadline) {
  container::SourceOptions options;
  // The byte budget is 24 MiB (24 × 1,048,576 = 25,165,824) and, like the 16 requests, is set for
  // the source as a whole, while the timeouts below limit single steps and the deadline the entire
  // read.
  options.byte_budget = kIndexByteBudget;
  options.headers = headers;
  options.request_budget = kIndexRequestBudget;
  options.timeout = kIndexRequestTimeout;
  options.connect_timeout = kIndexConnectTimeout;
  options.deadline = deadline;
  auto source = container::open_source(url, std::move(options));
  if (!source.has_value()) return base::unexpected(std::move(source.error()));
  auto probe = container::source_read_at(source.value(), 0, kIndexProbeBytes);
  if (!probe.has_value()) return base::unexpected(std::move(probe.error()));
  const container::Bytes& head = probe.value();
  // 1A 45 DF A3 is the EBML signature that opens Matroska and WebM files. The size test comes
  // first, so a file under four bytes is not read past its end. Whatever lacks the signature goes
  // to the MP4 reader.
  const bool matroska = head.size() >= 4 && head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3;
  auto tracks = matroska ? mkv_subtitle_lines(source.value()) : container::read_mp4_subtitle_lines(source.value());
  if (!tracks.has_value()) return base::unexpected(std::move(tracks.error()));
  FileSubtitleIndex index;
  index.reserve(tracks.value().size());
  for (const SubtitleLines& lines : tracks.value()) index.push_back(as_ranges(lines));
  return index;
}

// The caller holds the mutex, so the check and the mark are one step and two callers cannot both
// start a build. The new thread can store nothing until the caller lets go.
void spawn_subtitle_index(SubtitleIndexFields& fields, std::shared_ptr<SubtitleIndexState> state,
                          bridge::EventSink sink) {
  if (!fields.source || fields.source->index || fields.indexing) return;
  fields.indexing = true;
  auto started = base::spawn_thread(
      "subtitle-index", [url = fields.source->url, headers = fields.source->headers, state = std::move(state),
                         sink = std::move(sink)]() mutable {
        build_subtitle_index(std::move(url), std::move(headers), std::move(state), std::move(sink));
      });
  // The mark stays set: no other build starts for this file; a new load clears it.
  if (!started.has_value()) LOG_WARN(player::kPlayerLogTarget, "subtitle-index: " + started.error());
}

// `state` must be the object that player.subtitle_index points to: the mark is set in the one, and
// the thread stores its result through the other.
void spawn_subtitle_index(Player& player, SubtitleIndexState& state) {
  spawn_subtitle_index(state.fields, player.subtitle_index, player.sink);
}

void player_subtitle_index(Player& player) {
  if (!player.subtitle_index) return;
  SubtitleIndexState& state = *player.subtitle_index;
  std::lock_guard lock(state.mutex);
  // Set before the build is started or found running, because the thread looks at this mark to
  // decide whether to send the index. If a build is already under way, the call below does nothing
  // and that build answers.
  state.fields.index_requested = true;
  if (!state.fields.source || state.fields.source->index) {
    player.sink(build_subtitle_index_event(state.fields));
    return;
  }
  spawn_subtitle_index(player, state);
}

bridge::Outbound build_subtitle_index_event(const SubtitleIndexFields& fields) {
  bridge::Outbound::PlayerSubtitleIndex event;
  if (!fields.source || !fields.source->index) return event;
  const FileSubtitleIndex& index = *fields.source->index;
  // Lists and tracks are paired by position, so the counts must agree. Three lists against four
  // player tracks give an event without tracks, not times under the wrong ids.
  if (index.empty() || index.size() != fields.subtitle_tracks.size()) return event;
  bridge::SubtitleIndex tracks;
  for (std::size_t i = 0; i < index.size(); ++i) tracks[fields.subtitle_tracks[i].id] = index[i];
  event.tracks = std::move(tracks);
  return event;
}

// A followed track without lines gives an empty list, which differs from nothing: nothing means no
// index, no followed track, or no match between the two.
std::optional<std::vector<bridge::TimeRange>> lookup_subtitle_index(const SubtitleIndexFields& fields) {
  if (!fields.source || !fields.source->index || !fields.lines_track) return std::nullopt;
  const FileSubtitleIndex& index = *fields.source->index;
  if (index.empty() || index.size() != fields.subtitle_tracks.size()) return std::nullopt;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (fields.subtitle_tracks[i].id == *fields.lines_track) return index[i];
  }
  return std::nullopt;
}

// Filters out what was already sent, so the index and the lines read during playback can both
// report a line and the page gets it once. The caller holds the mutex, as `sent_lines` is changed
// here.
std::optional<bridge::Outbound> collect_subtitle_lines(SubtitleIndexFields& fields,
                                                       const std::vector<bridge::TimeRange>& ranges) {
  if (!fields.lines_track) return std::nullopt;
  std::vector<bridge::TimeRange> kept;
  for (const bridge::TimeRange& range : ranges) {
    // Both ends form the key: after 1500 to 3000 was sent, 1500 to 3200 still counts as a new
    // line.
    const std::pair<std::int64_t, std::int64_t> line{base::saturating_cast<std::int64_t>(range.start_ms),
                                                     base::saturating_cast<std::int64_t>(range.end_ms)};
    // insert() reports true only for a new key, which also drops repeats within one call. The
    // range is kept with its original values, not the whole milliseconds.
    if (fields.sent_lines.insert(line).second) kept.push_back(range);
  }
  // No event is sent for an empty remainder, so repeated calls with known lines stay silent.
  if (kept.empty()) return std::nullopt;
  return bridge::Outbound::PlayerSubtitleLines{*fields.lines_track, std::move(kept)};
}

}  // namespace palomerine::core::embedded
