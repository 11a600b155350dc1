// track_readers.cpp: tracks, chapters, ranges and subtitle track lists.
#include "core/src/player/track_readers.h"

#include "core/src/player/json_fields.h"

namespace palomerine::core::player {
namespace {

// Compared as whole, case-sensitive names with an entry's "codec"; a codec missing here is treated
// as text by both subtitle lists below.
constexpr std::string_view kPictureSubtitleCodecs[] = {"dvd_subtitle", "dvb_subtitle", "hdmv_pgs_subtitle"};

// Lets the readers loop without a null check: anything but an array reads as the shared empty one.
// The result is a reference, into `list` itself when that is an array, so `list` must outlive its
// use.
const base::JsonValue::Array& elements(const base::JsonValue& list) {
  static const base::JsonValue::Array kNone;
  const base::JsonValue::Array* items = list.as_array();
  return items ? *items : kNone;
}

bool is_subtitle_entry(const base::JsonValue& entry) { return json_text_is(json_member(entry, "type"), "sub"); }

// Whether a subtitle codec name is one of the three picture-based ones.
bool is_picture_subtitle_codec(std::string_view codec) {
  for (std::string_view picture : kPictureSubtitleCodecs) {
    if (codec == picture) return true;
  }
  return false;
}

// An entry with no readable codec counts as not picture-based, so it stays out of parse_track_list
// but can still appear in internal_subtitle_tracks with `bitmap` false.
bool has_picture_codec(const base::JsonValue& entry) {
  const std::optional<std::string> codec = json_text(json_member(entry, "codec"));
  return codec && is_picture_subtitle_codec(*codec);
}

// Only the type and the id decide whether an entry is kept. mpv's "sub" becomes "subtitle" for the
// page, while "audio" keeps its name.
std::optional<bridge::Track> read_track(const base::JsonValue& entry) {
  const base::JsonValue* type = json_member(entry, "type");
  std::string kind;
  if (json_text_is(type, "audio")) {
    kind = "audio";
  } else if (json_text_is(type, "sub")) {
    kind = "subtitle";
  } else {
    return std::nullopt;
  }
  std::optional<std::string> id = json_track_id(json_member(entry, "id"));
  if (!id) return std::nullopt;
  bridge::Track track;
  track.id = std::move(*id);
  track.type = std::move(kind);
  // From here on a missing or odd member no longer drops the track; it only leaves that one field
  // without its value.
  track.title = json_text(json_member(entry, "title"));
  track.language = json_text(json_member(entry, "lang"));
  track.codec = json_text(json_member(entry, "codec"));
  track.is_default = json_true(json_member(entry, "default"));
  track.forced = json_true(json_member(entry, "forced"));
  track.hearing_impaired = json_true(json_member(entry, "hearing-impaired"));
  track.visual_impaired = json_true(json_member(entry, "visual-impaired"));
  track.external = json_true(json_member(entry, "external"));
  track.url = json_text(json_member(entry, "external-filename"));
  return track;
}

}  // namespace

std::vector<bridge::Track> track_from_node(const base::JsonValue& list) {
  std::vector<bridge::Track> tracks;
  for (const base::JsonValue& entry : elements(list)) {
    if (std::optional<bridge::Track> track = read_track(entry)) tracks.push_back(std::move(*track));
  }
  return tracks;
}

std::vector<bridge::Chapter> read_chapter_list(const base::JsonValue& list) {
  const base::JsonValue::Array& items = elements(list);
  std::vector<bridge::Chapter> chapters;
  // The size is exact, since no element is skipped below; that also keeps each chapter at the same
  // index as in mpv's list.
  chapters.reserve(items.size());
  for (const base::JsonValue& entry : items) {
    bridge::Chapter chapter;
    chapter.title = json_text(json_member(entry, "title"));
    if (std::optional<double> time = json_number(json_member(entry, "time"))) {
      // A time of 12.5 becomes 12500. One whose milliseconds cannot be represented falls back to 0
      // instead of losing the chapter.
      chapter.start_ms = seconds_to_ms(*time).value_or(0.0);
    }
    chapters.push_back(std::move(chapter));
  }
  return chapters;
}

std::vector<std::pair<double, double>> read_seekable_ranges(const base::JsonValue& ranges) {
  std::vector<std::pair<double, double>> read;
  for (const base::JsonValue& entry : elements(ranges)) {
    const std::optional<double> start = json_number(json_member(entry, "start"));
    const std::optional<double> end = json_number(json_member(entry, "end"));
    // Tests whether the numbers are there, not their values, so a range starting at 0 is kept:
    // start 0 and end 4.5 give (0, 4500).
    if (!start || !end) continue;
    const std::optional<double> start_ms = seconds_to_ms(*start);
    const std::optional<double> end_ms = seconds_to_ms(*end);
    if (start_ms && end_ms) read.emplace_back(*start_ms, *end_ms);
  }
  return read;
}

std::vector<std::string> parse_track_list(const base::JsonValue& list) {
  std::vector<std::string> ids;
  for (const base::JsonValue& entry : elements(list)) {
    // "external" is not looked at here, unlike in internal_subtitle_tracks, so the two lists can
    // differ in both directions.
    if (!is_subtitle_entry(entry) || !has_picture_codec(entry)) continue;
    if (std::optional<std::string> id = json_track_id(json_member(entry, "id"))) ids.push_back(std::move(*id));
  }
  return ids;
}

std::vector<InternalSubtitleTrack> internal_subtitle_tracks(const base::JsonValue& list) {
  std::vector<InternalSubtitleTrack> tracks;
  for (const base::JsonValue& entry : elements(list)) {
    // An entry without an "external" member counts as internal; only a true one excludes it.
    if (!is_subtitle_entry(entry) || json_true(json_member(entry, "external"))) continue;
    std::optional<std::string> id = json_track_id(json_member(entry, "id"));
    if (!id) continue;
    // A "sub" entry with id 2 and codec "hdmv_pgs_subtitle" gives {"2", true}.
    tracks.push_back({std::move(*id), has_picture_codec(entry)});
  }
  return tracks;
}

}  // namespace palomerine::core::player
