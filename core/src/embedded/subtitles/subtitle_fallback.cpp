// subtitle_fallback.cpp: the notes of loads whose subtitle mode this libmpv
// cannot carry, and the track chosen in its place.
#include "core/src/embedded/subtitles/subtitle_fallback.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/track_readers.h"

namespace palomerine::core::embedded {
namespace {

using bridge::SubtitleMode;

// The playing file and one appended to it are all a player has in hand; a
// few more cover loads that follow each other before their files load.
constexpr std::size_t kMaxNotes = 4;

// A text shorter than the prefix gives a shorter substr, so it compares unequal instead of reading
// past its end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A track without a language matches nothing. The whole tag is compared, so "ENG" matches "eng"
// but "en" does not.
bool same_language(const std::optional<std::string>& track, std::string_view wanted) {
  return track && base::equals_ignoring_ascii_case(*track, wanted);
}

// Tells a selected track from the other texts "sid" can hold, such as "no" or "auto", and from an
// absent or empty one.
bool is_track_id(const std::optional<std::string>& sid) {
  return sid && !sid->empty() && base::all_ascii_digits(*sid);
}

// One pass over the tracks: a forced track in the audio's language ends it at once, while the
// first forced track is remembered for the case that none matches. With forced tracks 2 (fre) and
// 3 (eng), audio "eng" gives 3 and audio "jpn" gives 2.
std::optional<std::string> forced_choice(const std::vector<bridge::Track>& subtitles,
                                         const std::optional<std::string>& audio_language) {
  const bridge::Track* chosen = nullptr;
  for (const bridge::Track& track : subtitles) {
    if (!track.forced) continue;
    if (audio_language && same_language(track.language, *audio_language)) return track.id;
    if (!chosen) chosen = &track;
  }
  return chosen ? chosen->id : std::string("no");
}

std::optional<std::string> always_choice(const std::vector<bridge::Track>& subtitles,
                                         const std::vector<std::string>& languages) {
  // These pointers reach into the caller's vector, which must stay unchanged while they are used.
  std::vector<const bridge::Track*> full;
  for (const bridge::Track& track : subtitles) {
    if (!track.forced) full.push_back(&track);
  }
  // With forced tracks only there is nothing to pick, and libmpv's choice stands.
  if (full.empty()) return std::nullopt;
  // The languages form the outer loop so that their order beats the track order: for "ger", "eng"
  // and the tracks 1 (eng) and 2 (ger), track 2 wins.
  for (const std::string& language : languages) {
    for (const bridge::Track* track : full) {
      if (same_language(track->language, language)) return track->id;
    }
  }
  for (const bridge::Track* track : full) {
    if (track->is_default) return track->id;
  }
  // The early return for an empty list is what makes front() valid here.
  return full.front()->id;
}

}  // namespace

bool needs_subtitle_fallback(const mpv::MpvCompat& compat, SubtitleMode mode) {
  return !compat.subs_fallback && (mode == SubtitleMode::Always || mode == SubtitleMode::Forced);
}

std::vector<std::string> without_fallback_options(std::vector<std::string> options) {
  std::erase_if(options, [](const std::string& option) {
    // Each prefix ends in "=", so the first test does not cover "subs-fallback-forced=" and both
    // are needed.
    return starts_with(option, "subs-fallback=") || starts_with(option, "subs-fallback-forced=");
  });
  return options;
}

std::optional<std::string> add_subtitle_fallback(SubtitleFallbacks& fallbacks, SubtitleFallback note) {
  // Read before the note is moved into the queue below.
  const bool forced = note.mode == SubtitleMode::Forced;
  std::lock_guard lock(fallbacks.mutex);
  SubtitleFallbackNotes& notes = fallbacks.value;
  // Dropping the same path first keeps one note per path, and a replaced note does not push out
  // another file's.
  std::erase_if(notes.pending, [&](const SubtitleFallback& old) { return old.path == note.path; });
  if (notes.pending.size() >= kMaxNotes) notes.pending.pop_front();
  notes.pending.push_back(std::move(note));
  bool& logged = forced ? notes.logged_forced : notes.logged_always;
  // The exchange sets the mark and returns its old value, so the text is built only on the first
  // call for each mode.
  if (std::exchange(logged, true)) return std::nullopt;
  if (forced) {
    return std::string(
        "subtitle mode forced: this libmpv has no subs-fallback-forced, so the player picks a forced subtitle track "
        "itself, or none");
  }
  return std::string(
      "subtitle mode always: this libmpv has no subs-fallback, so the player picks a subtitle track itself when "
      "libmpv picks none");
}

std::optional<SubtitleFallback> take_subtitle_fallback(SubtitleFallbacks& fallbacks, std::string_view path) {
  std::lock_guard lock(fallbacks.mutex);
  std::deque<SubtitleFallback>& pending = fallbacks.value.pending;
  const auto found = std::find_if(pending.begin(), pending.end(),
                                  [&](const SubtitleFallback& note) { return note.path == path; });
  if (found == pending.end()) return std::nullopt;
  // Moved out before the erase, which destroys the element. A later load of the same path needs a
  // note of its own.
  SubtitleFallback note = std::move(*found);
  pending.erase(found);
  return note;
}

std::optional<std::string> fallback_subtitle_choice(const SubtitleFallback& note, const base::JsonValue& track_list,
                                                    const std::optional<std::string>& sid,
                                                    const std::optional<std::string>& audio_language) {
  std::vector<bridge::Track> subtitles = player::track_from_node(track_list);
  std::erase_if(subtitles, [](const bridge::Track& track) { return track.type != "subtitle"; });
  std::optional<std::string> choice;
  // Forced ignores a track libmpv already picked, while Always acts only when "sid" names no
  // track.
  if (note.mode == SubtitleMode::Forced) {
    choice = forced_choice(subtitles, audio_language);
  } else if (note.mode == SubtitleMode::Always && !is_track_id(sid)) {
    choice = always_choice(subtitles, note.languages);
  }
  // Setting the value already in force is skipped: with "sid" at "no" and no forced track, the
  // choice "no" becomes none.
  if (choice && sid && *choice == *sid) return std::nullopt;
  return choice;
}

}  // namespace palomerine::core::embedded
