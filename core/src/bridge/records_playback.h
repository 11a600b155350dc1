// records_playback.h: the records that the page's playback requests carry:
// `LoadOptions` ("player-load"), `PlayerChanges` ("player-set") and the header
// map. Read by the bridge (inbound.h); consumed by the embedded and the
// external player alike. Plain values; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/src/enum_names.h"
#include "base/src/result.h"
#include "core/src/bridge/row_words.h"

namespace palomerine::base {
struct JsonValue;
}

namespace palomerine::core::bridge {

// HTTP header fields, name to value, ordered by the bytes of the name.
using HeaderMap = std::map<std::string, std::string>;

// How a subtitle track is chosen when a file loads.
enum class SubtitleMode { Default, Always, Smart, Forced, None };
constexpr auto enum_names(base::EnumOf<SubtitleMode>) {
  return base::enum_rows<SubtitleMode>({{SubtitleMode::Default, "default"},
                                        {SubtitleMode::Always, "always"},
                                        {SubtitleMode::Smart, "smart"},
                                        {SubtitleMode::Forced, "forced"},
                                        {SubtitleMode::None, "none"}});
}

struct LoadOptions {
  std::string url{};
  HeaderMap headers{};
  double start_ms = 0.0;  // at most 0: from the beginning
  bool append = false;    // true: at the end of the play queue; false: replaces what plays
  bool live = false;
  std::vector<std::string> audio_languages{};  // most wanted first
  std::vector<std::string> subtitle_languages{};
  SubtitleMode subtitle_mode = SubtitleMode::Default;

  bool operator==(const LoadOptions&) const = default;
};

constexpr auto json_rows(base::JsonOf<LoadOptions>) {
  return json_table<LoadOptions>("struct LoadOptions", kObjectOrArray,
                                 json_field<&LoadOptions::url>("url", kRequired),
                                 json_field<&LoadOptions::headers>("headers", kDefault),
                                 json_field<&LoadOptions::start_ms>("startMs", kDefault),
                                 json_field<&LoadOptions::append>("append", kDefault),
                                 json_field<&LoadOptions::live>("live", kDefault),
                                 json_field<&LoadOptions::audio_languages>("audioLanguages", kDefault),
                                 json_field<&LoadOptions::subtitle_languages>("subtitleLanguages", kDefault),
                                 json_field<&LoadOptions::subtitle_mode>("subtitleMode", kDefault));
}

// "audio" or "subtitle" of "player-set": left as it is (key absent), switched
// off (null) or a track id text, passed on as the page wrote it.
struct TrackChoice {
  enum class Kind { Unchanged, Off, Track };
  Kind kind = Kind::Unchanged;
  std::string id;  // Track only

  bool empty() const { return kind == Kind::Unchanged; }  // the key is absent
  bool operator==(const TrackChoice&) const = default;
};

// Reads null as Off and a text as Track; for base/src/json_decode.h.
base::Failure decode_json_value(const base::JsonValue& value, TrackChoice& out);

// Settings to change; an empty field leaves its setting as it is.
struct PlayerChanges {
  std::optional<bool> paused;
  std::optional<double> volume;  // 1 is full volume
  std::optional<bool> muted;
  std::optional<double> speed;  // 1 is normal speed
  TrackChoice audio;
  TrackChoice subtitle;
  std::optional<double> subtitle_delay_ms;
  std::optional<bool> fullscreen;

  bool operator==(const PlayerChanges&) const = default;
};

constexpr auto json_rows(base::JsonOf<PlayerChanges>) {
  return json_table<PlayerChanges>("struct PlayerChanges", kObjectOrArray,
                                   json_field<&PlayerChanges::paused>("paused", kOptional),
                                   json_field<&PlayerChanges::volume>("volume", kOptional),
                                   json_field<&PlayerChanges::muted>("muted", kOptional),
                                   json_field<&PlayerChanges::speed>("speed", kOptional),
                                   json_field<&PlayerChanges::audio>("audio", kOptional, kIfSet),  // unchanged: no key
                                   json_field<&PlayerChanges::subtitle>("subtitle", kOptional, kIfSet),
                                   json_field<&PlayerChanges::subtitle_delay_ms>("subtitleDelayMs", kOptional),
                                   json_field<&PlayerChanges::fullscreen>("fullscreen", kOptional));
}

}  // namespace palomerine::core::bridge
