// subtitle_fallback.h: the subtitle modes "always" and "forced" on a libmpv
// without "subs-fallback" and "subs-fallback-forced" (mpv 0.35). Such a
// libmpv would stop reading the load's options at the first unknown one, so
// the load leaves the two out and notes the file here (main thread); once the
// file has loaded, "mpv-events" takes the note and chooses the subtitle track
// that a newer libmpv would have chosen by itself. The notes sit behind their
// own mutex, held only to add or take one.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json_value.h"
#include "core/src/bridge/records_playback.h"
#include "core/src/player/player_records.h"

namespace palomerine::core::mpv {
struct MpvCompat;
}

namespace palomerine::core::embedded {

struct SubtitleFallback {
  std::string path;                    // the address handed to libmpv
  bridge::SubtitleMode mode{};         // Always or Forced
  std::vector<std::string> languages;  // the page's subtitle languages, in order
};

struct SubtitleFallbackNotes {
  // Oldest first; a few at most (the playing file and one appended to it).
  std::deque<SubtitleFallback> pending;
  // Whether the difference was logged for each mode, once per run.
  bool logged_always = false;
  bool logged_forced = false;
};
using SubtitleFallbacks = player::Guarded<SubtitleFallbackNotes>;

// True when `mode` asks for options this libmpv lacks.
bool needs_subtitle_fallback(const mpv::MpvCompat& compat, bridge::SubtitleMode mode);

// The per-file options without "subs-fallback=..." and "subs-fallback-forced=...".
std::vector<std::string> without_fallback_options(std::vector<std::string> options);

// Keeps the note (replacing one for the same path; the oldest goes beyond a
// few). Gives the info line to log when this mode is met for the first time
// in the run, else none.
std::optional<std::string> add_subtitle_fallback(SubtitleFallbacks& fallbacks, SubtitleFallback note);

// Takes the note for `path`, if there is one.
std::optional<SubtitleFallback> take_subtitle_fallback(SubtitleFallbacks& fallbacks, std::string_view path);

// The "sid" to set for a loaded file, or none to keep libmpv's choice.
// "forced": a forced subtitle track, one in the language of the audio first,
// else "no" (libmpv must not fall back to a full track). "always": libmpv's
// choice when it made one; else the first full (not forced) track in one of
// the languages (in their order), else the first full track flagged default,
// else the first full track. `track_list` is libmpv's "track-list", `sid`
// its "sid" text, `audio_language` the chosen audio track's language.
std::optional<std::string> fallback_subtitle_choice(const SubtitleFallback& note, const base::JsonValue& track_list,
                                                    const std::optional<std::string>& sid,
                                                    const std::optional<std::string>& audio_language);

}  // namespace palomerine::core::embedded
