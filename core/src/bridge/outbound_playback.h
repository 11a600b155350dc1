// outbound_playback.h: the events of playback, which both players, the
// thumbnail job and the trailer resolver send, and the records they carry
// (`TimeRange`, `Track`, `Chapter`, the subtitle index). Listed in `Outbound`
// (outbound.h); written by their rows (outbound_rows.h). Plain records; any
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/src/json_value.h"
#include "core/src/bridge/outbound_rows.h"

namespace palomerine::core::bridge {

struct TimeRange {
  double start_ms = 0.0;
  double end_ms = 0.0;
  friend constexpr auto json_rows(base::JsonOf<TimeRange>) {
    return record_rows<TimeRange>(json_out<&TimeRange::start_ms>("startMs"), json_out<&TimeRange::end_ms>("endMs"));
  }
};

struct Track {
  std::string id{};
  std::string type{};  // "audio" or "subtitle"
  std::optional<std::string> title{};
  std::optional<std::string> language{};
  std::optional<std::string> codec{};
  bool is_default = false;
  bool forced = false;
  bool hearing_impaired = false;
  bool visual_impaired = false;
  bool external = false;
  std::optional<std::string> url{};
  friend constexpr auto json_rows(base::JsonOf<Track>) {
    return record_rows<Track>(json_out<&Track::id>("id", kData), json_out<&Track::type>("type", kData),
                              json_out<&Track::title>("title", kIfSet, kData),
                              json_out<&Track::language>("language", kIfSet, kData),
                              json_out<&Track::codec>("codec", kIfSet, kData), json_out<&Track::is_default>("default"),
                              json_out<&Track::forced>("forced"),
                              json_out<&Track::hearing_impaired>("hearingImpaired"),
                              json_out<&Track::visual_impaired>("visualImpaired"),
                              json_out<&Track::external>("external"), json_out<&Track::url>("url", kIfSet, kData));
  }
};

struct Chapter {
  std::optional<std::string> title{};
  double start_ms = 0.0;
  friend constexpr auto json_rows(base::JsonOf<Chapter>) {
    return record_rows<Chapter>(json_out<&Chapter::title>("title", kIfSet, kData),
                                json_out<&Chapter::start_ms>("startMs"));
  }
};

// Track id to the time ranges of its lines; std::map keeps the ids in
// ascending byte order, the order in which they are written.
using SubtitleIndex = std::map<std::string, std::vector<TimeRange>>;

// The events, each named in `Outbound` as Outbound::<name>.
namespace events {

struct YoutubeResolved {
  std::string request{};
  std::optional<std::string> url{};
  std::optional<std::string> original_language{};
  friend constexpr auto json_rows(base::JsonOf<YoutubeResolved>) {
    using Y = YoutubeResolved;
    return event_rows<Y>("youtube-resolved", json_out<&Y::request>("request", kData),
                         json_out<&Y::url>("url", kData),
                         json_out<&Y::original_language>("originalLanguage", kIfSet, kData));
  }
};

// A delta: each field holds a value only when it changed since the last
// report. "audio" and "subtitle" have three states: unchanged (empty, no
// key), no track selected (holding an empty optional, null), or the track
// id. The state fields are those of the watched properties, in the order
// of their rows (core/src/player/watched_properties.h). A delta that holds
// exactly one of them, as each property's change does, is replaced by a
// newer one of the same field and player; one of several fields may stand
// beside others.
struct PlayerState {
  std::optional<double> position_ms{};
  std::optional<double> duration_ms{};
  std::optional<std::vector<TimeRange>> buffered{};
  std::optional<bool> paused{};
  std::optional<bool> buffering{};
  std::optional<bool> seeking{};
  std::optional<bool> idle{};
  std::optional<double> volume{};
  std::optional<double> max_volume{};
  std::optional<bool> muted{};
  std::optional<double> speed{};
  std::optional<std::optional<std::string>> audio{};
  std::optional<std::optional<std::string>> subtitle{};
  std::optional<bool> fullscreen{};
  std::optional<bool> passthrough{};
  bool external = false;
  friend constexpr auto json_rows(base::JsonOf<PlayerState>) {
    using S = PlayerState;
    return base::json_out_table<S>(
        {"type", "player-state"}, base::JsonLatest::Field, json_out<&S::position_ms>("positionMs", kIfSet),
        json_out<&S::duration_ms>("durationMs", kIfSet), json_out<&S::buffered>("buffered", kIfSet),
        json_out<&S::paused>("paused", kIfSet), json_out<&S::buffering>("buffering", kIfSet),
        json_out<&S::seeking>("seeking", kIfSet), json_out<&S::idle>("idle", kIfSet),
        json_out<&S::volume>("volume", kIfSet), json_out<&S::max_volume>("maxVolume", kIfSet),
        json_out<&S::muted>("muted", kIfSet), json_out<&S::speed>("speed", kIfSet),
        json_out<&S::audio>("audio", kIfSet, kData), json_out<&S::subtitle>("subtitle", kIfSet, kData),
        json_out<&S::fullscreen>("fullscreen", kIfSet), json_out<&S::passthrough>("passthrough", kIfSet),
        json_out<&S::external>("external", kIfSet, kKey));
  }
};

struct PlayerTracks {
  std::vector<Track> tracks{};
  bool external = false;
  friend constexpr auto json_rows(base::JsonOf<PlayerTracks>) {
    return state_event_rows<PlayerTracks>("player-tracks", json_out<&PlayerTracks::tracks>("tracks"),
                                          json_out<&PlayerTracks::external>("external", kIfSet, kKey));
  }
};

struct PlayerChapters {
  std::vector<Chapter> chapters{};
  bool external = false;
  friend constexpr auto json_rows(base::JsonOf<PlayerChapters>) {
    return state_event_rows<PlayerChapters>("player-chapters", json_out<&PlayerChapters::chapters>("chapters"),
                                            json_out<&PlayerChapters::external>("external", kIfSet, kKey));
  }
};

struct PlayerSubtitleLines {
  std::string track{};
  std::vector<TimeRange> lines{};
  friend constexpr auto json_rows(base::JsonOf<PlayerSubtitleLines>) {
    return event_rows<PlayerSubtitleLines>("player-subtitle-lines",
                                           json_out<&PlayerSubtitleLines::track>("track", kData),
                                           json_out<&PlayerSubtitleLines::lines>("lines"));
  }
};

struct PlayerSubtitleIndex {
  std::optional<SubtitleIndex> tracks{};
  friend constexpr auto json_rows(base::JsonOf<PlayerSubtitleIndex>) {
    return state_event_rows<PlayerSubtitleIndex>("player-subtitle-index",
                                                 json_out<&PlayerSubtitleIndex::tracks>("tracks", kData));
  }
};

struct PlayerThumbnail {
  std::string url{};
  std::optional<std::uint64_t> position_ms{};
  std::optional<std::string> src{};
  friend constexpr auto json_rows(base::JsonOf<PlayerThumbnail>) {
    return event_rows<PlayerThumbnail>("player-thumbnail", json_out<&PlayerThumbnail::url>("url", kData),
                                       json_out<&PlayerThumbnail::position_ms>("positionMs", kIfSet),
                                       json_out<&PlayerThumbnail::src>("src", kData));
  }
};

struct PlayerEvent {
  std::string name{};  // "start", "restart", "loaded"
  bool external = false;
  friend constexpr auto json_rows(base::JsonOf<PlayerEvent>) {
    return event_rows<PlayerEvent>("player-event", json_out<&PlayerEvent::name>("name", kData),
                                   json_out<&PlayerEvent::external>("external", kIfSet));
  }
};

struct VideoColour {
  std::optional<std::string> gamma{};
  std::optional<std::string> primaries{};
  friend constexpr auto json_rows(base::JsonOf<VideoColour>) {
    return state_event_rows<VideoColour>("video-colour", json_out<&VideoColour::gamma>("gamma", kData),
                                         json_out<&VideoColour::primaries>("primaries", kData));
  }
};

struct VideoAspect {
  std::optional<double> aspect{};
  friend constexpr auto json_rows(base::JsonOf<VideoAspect>) {
    return state_event_rows<VideoAspect>("video-aspect", json_out<&VideoAspect::aspect>("aspect"));
  }
};

struct PlayerEnded {
  std::string reason{};
  std::optional<std::string> error{};
  std::optional<std::uint16_t> status{};
  std::optional<std::string> cause{};  // mpv's own log line
  bool external = false;
  friend constexpr auto json_rows(base::JsonOf<PlayerEnded>) {
    return event_rows<PlayerEnded>("player-ended", json_out<&PlayerEnded::reason>("reason", kData),
                                   json_out<&PlayerEnded::error>("error", kAlways, kMessage),
                                   json_out<&PlayerEnded::status>("status", kIfSet),
                                   json_out<&PlayerEnded::cause>("cause", kIfSet, kMessage),
                                   json_out<&PlayerEnded::external>("external", kIfSet));
  }
};

// libmpv's device list as its JSON reader gave it (null when unreadable);
// written unchanged except that object keys go out in ascending byte order.
// Data: the page sends a device's name back as it got it to choose it.
struct AudioDevices {
  base::JsonValue devices{};
  friend constexpr auto json_rows(base::JsonOf<AudioDevices>) {
    return event_rows<AudioDevices>("audio-devices", json_out<&AudioDevices::devices>("devices", kData));
  }
};

}  // namespace events

}  // namespace palomerine::core::bridge
