// outbound.h: the events the program sends to the page. Every piece of news
// for the page is one `Outbound`, a variant of records; the subsystems that
// report build them (playback, thumbnails, downloads, updates, now-playing
// integrations, the licence list, the shell, the dispatcher) and hand them to
// an event sink. Only outbound_json.h turns them into text.
//
// Each record declares its written form beside itself: its rows
// (base/src/json_rows.h, row_words.h), one per key in the order the page
// reads them. An event starts with "type" and its tag. An empty optional is
// left out (kIfSet) or written as null (kAlways), as its row says; a bool
// under kIfSet is written only when true. Each text says whether it is data
// (kData, written as it is) or a message (kMessage, masked); the build
// refuses a text that says neither, and a field without its row. An event
// that reports a state a newer one wholly replaces (state_event_rows) may be
// dropped while a newer one of its key waits for the page; its kKey rows name
// whose state it is. Plain records; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/json_value.h"
#include "base/src/log.h"
#include "base/src/utf8.h"
#include "core/src/bridge/row_words.h"
#include "core/src/bridge/update_channel.h"

namespace palomerine::base {
class JsonWriter;
}

namespace palomerine::core::bridge {

// The table of a record that an event carries: its rows and nothing before them.
template <class R, auto... Members>
constexpr auto record_rows(base::JsonRow<Members>... rows) {
  return base::json_out_table<R>({}, base::JsonLatest::Each, rows...);
}

// The table of an event that tells of something that happened or answers a
// request: each one reaches the page.
template <class E, auto... Members>
constexpr auto event_rows(std::string_view tag, base::JsonRow<Members>... rows) {
  return base::json_out_table<E>({"type", tag}, base::JsonLatest::Each, rows...);
}

// The table of an event that reports a state: a newer one of the same tag
// and kKey rows replaces it while both wait for the page.
template <class E, auto... Members>
constexpr auto state_event_rows(std::string_view tag, base::JsonRow<Members>... rows) {
  return base::json_out_table<E>({"type", tag}, base::JsonLatest::Record, rows...);
}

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

struct ExternalPlayerInfo {
  std::string id{};
  std::optional<std::string> path{};
  friend constexpr auto json_rows(base::JsonOf<ExternalPlayerInfo>) {
    return record_rows<ExternalPlayerInfo>(json_out<&ExternalPlayerInfo::id>("id", kData),
                                           json_out<&ExternalPlayerInfo::path>("path", kData));
  }
};

struct LicenceLibrary {
  std::string name{};
  std::optional<std::string> version{};
  std::optional<std::string> licence{};
  std::optional<std::string> url{};
  std::vector<std::uint64_t> texts{};  // positions in the event's "texts"
  friend constexpr auto json_rows(base::JsonOf<LicenceLibrary>) {
    return record_rows<LicenceLibrary>(
        json_out<&LicenceLibrary::name>("name", kData),
        json_out<&LicenceLibrary::version>("version", kIfSet, kData),
        json_out<&LicenceLibrary::licence>("licence", kIfSet, kData),
        json_out<&LicenceLibrary::url>("url", kIfSet, kData),
        json_out<&LicenceLibrary::texts>("texts"));
  }
};

struct DownloadSummary {
  std::string id{};
  std::string state{};  // "queued", "downloading", "paused", "failed", "done"
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> total{};
  std::optional<std::string> error{};
  std::optional<std::string> video{};
  std::vector<std::string> subtitles{};
  friend constexpr auto json_rows(base::JsonOf<DownloadSummary>) {
    return record_rows<DownloadSummary>(
        json_out<&DownloadSummary::id>("id", kData), json_out<&DownloadSummary::state>("state", kData),
        json_out<&DownloadSummary::bytes>("bytes"), json_out<&DownloadSummary::total>("total"),
        json_out<&DownloadSummary::error>("error", kAlways, kMessage),
        json_out<&DownloadSummary::video>("video", kData),
        json_out<&DownloadSummary::subtitles>("subtitles", kData));
  }
};

// Track id to the time ranges of its lines; std::map keeps the ids in
// ascending byte order, the order in which they are written.
using SubtitleIndex = std::map<std::string, std::vector<TimeRange>>;

// A key of the desktop media controls, written as its key's record, whose
// "action" comes first: {"action":"seek","position":0}.
struct MediaKey {
  template <class K, auto... Members>
  static constexpr auto key_rows(std::string_view action, base::JsonRow<Members>... rows) {
    return base::json_out_table<K>({"action", action}, base::JsonLatest::Each, rows...);
  }

  struct Play {
    friend constexpr auto json_rows(base::JsonOf<Play>) { return key_rows<Play>("play"); }
  };
  struct Pause {
    friend constexpr auto json_rows(base::JsonOf<Pause>) { return key_rows<Pause>("pause"); }
  };
  struct Toggle {
    friend constexpr auto json_rows(base::JsonOf<Toggle>) { return key_rows<Toggle>("toggle"); }
  };
  struct Stop {
    friend constexpr auto json_rows(base::JsonOf<Stop>) { return key_rows<Stop>("stop"); }
  };
  struct Next {
    friend constexpr auto json_rows(base::JsonOf<Next>) { return key_rows<Next>("next"); }
  };
  struct Previous {
    friend constexpr auto json_rows(base::JsonOf<Previous>) { return key_rows<Previous>("previous"); }
  };
  struct Seek {
    std::int64_t position_ms = 0;  // from the start
    friend constexpr auto json_rows(base::JsonOf<Seek>) {
      return key_rows<Seek>("seek", json_out<&Seek::position_ms>("position"));
    }
  };
  struct Skip {
    std::int64_t offset_ms = 0;  // signed distance
    friend constexpr auto json_rows(base::JsonOf<Skip>) {
      return key_rows<Skip>("skip", json_out<&Skip::offset_ms>("offset"));
    }
  };
  using Value = std::variant<Play, Pause, Toggle, Stop, Next, Previous, Seek, Skip>;
  using JsonWrittenAs = Value;  // by encode_json below

  template <class Key>
  MediaKey(Key key) : value(std::move(key)) {}

  Value value;
};

// The record of the key that `key` holds (outbound_json.cpp).
void encode_json(base::JsonWriter& w, const MediaKey& key);

struct Outbound {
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
  struct ExternalPlayers {
    std::vector<ExternalPlayerInfo> players{};
    friend constexpr auto json_rows(base::JsonOf<ExternalPlayers>) {
      return state_event_rows<ExternalPlayers>("external-players", json_out<&ExternalPlayers::players>("players"));
    }
  };
  struct ExternalEnded {
    std::optional<std::string> error{};
    friend constexpr auto json_rows(base::JsonOf<ExternalEnded>) {
      return event_rows<ExternalEnded>("external-ended", json_out<&ExternalEnded::error>("error", kAlways, kMessage));
    }
  };
  struct Fullscreen {
    bool value = false;
    friend constexpr auto json_rows(base::JsonOf<Fullscreen>) {
      return state_event_rows<Fullscreen>("fullscreen", json_out<&Fullscreen::value>("value"));
    }
  };
  struct Pip {
    bool value = false;
    friend constexpr auto json_rows(base::JsonOf<Pip>) {
      return state_event_rows<Pip>("pip", json_out<&Pip::value>("value"));
    }
  };
  struct PlayerFrame {
    std::string event{};  // "grabbed", "moving", "tap", "moved"
    std::optional<double> x{};
    std::optional<double> y{};
    friend constexpr auto json_rows(base::JsonOf<PlayerFrame>) {
      return event_rows<PlayerFrame>("player-frame", json_out<&PlayerFrame::event>("event", kData),
                                     json_out<&PlayerFrame::x>("x", kIfSet), json_out<&PlayerFrame::y>("y", kIfSet));
    }
  };
  struct WindowState {
    bool maximized = false;
    friend constexpr auto json_rows(base::JsonOf<WindowState>) {
      return state_event_rows<WindowState>("window-state", json_out<&WindowState::maximized>("maximized"));
    }
  };
  struct AppInfo {
    std::string app{};
    std::string platform{};
    std::optional<std::string> mpv{};
    std::optional<std::string> ffmpeg{};
    bool ac3_encoder = false;
    bool super_resolution = false;
    friend constexpr auto json_rows(base::JsonOf<AppInfo>) {
      return event_rows<AppInfo>("app-info", json_out<&AppInfo::app>("app", kData),
                                 json_out<&AppInfo::platform>("platform", kData),
                                 json_out<&AppInfo::mpv>("mpv", kData), json_out<&AppInfo::ffmpeg>("ffmpeg", kData),
                                 json_out<&AppInfo::ac3_encoder>("ac3Encoder"),
                                 json_out<&AppInfo::super_resolution>("superResolution"));
    }
  };
  struct VideoOutput {
    std::vector<std::string> outputs{};
    std::string running{};
    std::string chosen{};
    friend constexpr auto json_rows(base::JsonOf<VideoOutput>) {
      return event_rows<VideoOutput>("video-output", json_out<&VideoOutput::outputs>("outputs", kData),
                                     json_out<&VideoOutput::running>("running", kData),
                                     json_out<&VideoOutput::chosen>("chosen", kData));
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
  struct Diagnostics {
    // The page's own values and the log's path stand in it as they are; its
    // maker masks the other lines (app/src/main/dispatch_answers.h).
    std::string text{};
    friend constexpr auto json_rows(base::JsonOf<Diagnostics>) {
      return event_rows<Diagnostics>("diagnostics", json_out<&Diagnostics::text>("text", kAlways, kData));
    }
  };
  struct Licenses {
    std::vector<std::string> texts{};
    std::vector<LicenceLibrary> libraries{};
    friend constexpr auto json_rows(base::JsonOf<Licenses>) {
      return event_rows<Licenses>("licenses", json_out<&Licenses::texts>("texts", kData),
                                  json_out<&Licenses::libraries>("libraries"));
    }
  };
  struct UpdateState {
    std::string state{};  // "checking", "downloading", "current", "ready", "error", "off"
    std::optional<UpdateChannel> channel{};
    std::optional<std::string> version{};
    std::optional<std::string> error{};
    friend constexpr auto json_rows(base::JsonOf<UpdateState>) {
      return event_rows<UpdateState>("update-state", json_out<&UpdateState::state>("state", kData),
                                     json_out<&UpdateState::channel>("channel"),
                                     json_out<&UpdateState::version>("version", kData),
                                     json_out<&UpdateState::error>("error", kAlways, kMessage));
    }
  };
  struct DiscordStatus {
    std::string state{};  // "connected", "not-found", "failed", "refused"
    std::optional<std::string> message{};
    friend constexpr auto json_rows(base::JsonOf<DiscordStatus>) {
      return event_rows<DiscordStatus>("discord-status", json_out<&DiscordStatus::state>("state", kData),
                                       json_out<&DiscordStatus::message>("message", kAlways, kMessage));
    }
  };
  struct Link {
    std::string url{};
    friend constexpr auto json_rows(base::JsonOf<Link>) {
      return event_rows<Link>("link", json_out<&Link::url>("url", kData));
    }
  };
  struct MediaKey {
    bridge::MediaKey key;
    friend constexpr auto json_rows(base::JsonOf<MediaKey>) {
      return event_rows<MediaKey>("media-key", json_out<&MediaKey::key>("key"));
    }
  };
  // A failure told to the page. The text often quotes what the page or a
  // peer sent, so it is cut to base::kMaxMessageBytes here, where every
  // "error" event is made; the proxies' secret pieces are masked before the
  // cut (outbound_json.cpp).
  struct Error {
    Error() = default;
    explicit Error(std::string text);
    std::string message{};
    friend constexpr auto json_rows(base::JsonOf<Error>) {
      return event_rows<Error>("error", json_out<&Error::message>("message", kAlways, kMessage));
    }
  };
  struct DownloadState {
    std::string folder{};
    std::vector<DownloadSummary> jobs{};
    friend constexpr auto json_rows(base::JsonOf<DownloadState>) {
      return state_event_rows<DownloadState>("download-state", json_out<&DownloadState::folder>("folder", kData),
                                             json_out<&DownloadState::jobs>("jobs"));
    }
  };
  // Replaced by a newer one of the same job.
  struct DownloadProgress {
    std::string id{};
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> total{};
    std::uint64_t speed = 0;
    friend constexpr auto json_rows(base::JsonOf<DownloadProgress>) {
      return state_event_rows<DownloadProgress>(
          "download-progress", json_out<&DownloadProgress::id>("id", kAlways, kKey | kData),
          json_out<&DownloadProgress::bytes>("bytes"), json_out<&DownloadProgress::total>("total"),
          json_out<&DownloadProgress::speed>("speed"));
    }
  };

  // The declaration order is each kind's index.
  using Value = std::variant<YoutubeResolved, PlayerState, PlayerTracks, PlayerChapters,
                             PlayerSubtitleLines, PlayerSubtitleIndex, PlayerThumbnail,
                             PlayerEvent, VideoColour, VideoAspect, PlayerEnded, ExternalPlayers,
                             ExternalEnded, Fullscreen, Pip, PlayerFrame, WindowState, AppInfo,
                             VideoOutput, AudioDevices, Diagnostics, Licenses, UpdateState,
                             DiscordStatus, Link, MediaKey, Error, DownloadState,
                             DownloadProgress>;

  // Implicit, so that a record can be sent where an `Outbound` is taken:
  // sink(Outbound::Link{url}).
  template <class Event>
    requires std::is_constructible_v<Value, Event&&>
  Outbound(Event&& event) : value(std::forward<Event>(event)) {}

  Value value;
};

// The page tells the events apart by their tags alone.
static_assert(base::json_tags_differ<Outbound::Value>(), "two events with one tag: give each event its own");

}  // namespace palomerine::core::bridge
