// outbound.h: the events the program sends to the page. Every piece of news
// for the page is one `Outbound`, a variant of 29 records; the subsystems that
// report build them (playback, thumbnails, downloads, updates, now-playing
// integrations, the licence list, the shell, the dispatcher) and hand them to
// an event sink. Only outbound_json.h turns them into text.
//
// Optional fields follow the event's written form: an empty std::optional is
// either left out or written as null, as the writer's row for the key says.
// Plain records; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/json_value.h"
#include "base/src/log.h"
#include "base/src/utf8.h"
#include "core/src/bridge/update_channel.h"

namespace palomerine::core::bridge {

struct TimeRange {
  double start_ms = 0.0;
  double end_ms = 0.0;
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
};

struct Chapter {
  std::optional<std::string> title{};
  double start_ms = 0.0;
};

struct ExternalPlayerInfo {
  std::string id{};
  std::optional<std::string> path{};
};

struct LicenceLibrary {
  std::string name{};
  std::optional<std::string> version{};
  std::optional<std::string> licence{};
  std::optional<std::string> url{};
  std::vector<std::uint64_t> texts{};  // positions in the event's "texts"
};

struct DownloadSummary {
  std::string id{};
  std::string state{};  // "queued", "downloading", "paused", "failed", "done"
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> total{};
  std::optional<std::string> error{};
  std::optional<std::string> video{};
  std::vector<std::string> subtitles{};
};

// Track id to the time ranges of its lines; std::map keeps the ids in
// ascending byte order, the order in which they are written.
using SubtitleIndex = std::map<std::string, std::vector<TimeRange>>;

// A key of the desktop media controls.
struct MediaKey {
  struct Play {};
  struct Pause {};
  struct Toggle {};
  struct Stop {};
  struct Next {};
  struct Previous {};
  struct Seek {
    std::int64_t position_ms = 0;  // from the start
  };
  struct Skip {
    std::int64_t offset_ms = 0;  // signed distance
  };
  using Value = std::variant<Play, Pause, Toggle, Stop, Next, Previous, Seek, Skip>;

  template <class Key>
  MediaKey(Key key) : value(std::move(key)) {}

  Value value;
};

struct Outbound {
  struct YoutubeResolved {
    std::string request{};
    std::optional<std::string> url{};
    std::optional<std::string> original_language{};
  };
  // A delta: each field holds a value only when it changed since the last
  // report. "audio" and "subtitle" have three states: unchanged (empty),
  // no track selected (holding an empty optional), or the track id.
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
  };
  struct PlayerTracks {
    std::vector<Track> tracks{};
    bool external = false;
  };
  struct PlayerChapters {
    std::vector<Chapter> chapters{};
    bool external = false;
  };
  struct PlayerSubtitleLines {
    std::string track{};
    std::vector<TimeRange> lines{};
  };
  struct PlayerSubtitleIndex {
    std::optional<SubtitleIndex> tracks{};
  };
  struct PlayerThumbnail {
    std::string url{};
    std::optional<std::uint64_t> position_ms{};
    std::optional<std::string> src{};
  };
  struct PlayerEvent {
    std::string name{};  // "start", "restart", "loaded"
    bool external = false;
  };
  struct VideoColour {
    std::optional<std::string> gamma{};
    std::optional<std::string> primaries{};
  };
  struct VideoAspect {
    std::optional<double> aspect{};
  };
  struct PlayerEnded {
    std::string reason{};
    std::optional<std::string> error{};
    std::optional<std::uint16_t> status{};
    std::optional<std::string> cause{};
    bool external = false;
  };
  struct ExternalPlayers {
    std::vector<ExternalPlayerInfo> players{};
  };
  struct ExternalEnded {
    std::optional<std::string> error{};
  };
  struct Fullscreen {
    bool value = false;
  };
  struct Pip {
    bool value = false;
  };
  struct PlayerFrame {
    std::string event{};  // "grabbed", "moving", "tap", "moved"
    std::optional<double> x{};
    std::optional<double> y{};
  };
  struct WindowState {
    bool maximized = false;
  };
  struct AppInfo {
    std::string app{};
    std::string platform{};
    std::optional<std::string> mpv{};
    std::optional<std::string> ffmpeg{};
    bool ac3_encoder = false;
    bool super_resolution = false;
  };
  struct VideoOutput {
    std::vector<std::string> outputs{};
    std::string running{};
    std::string chosen{};
  };
  // libmpv's device list as its JSON reader gave it (null when unreadable);
  // written unchanged except that object keys go out in ascending byte order.
  struct AudioDevices {
    base::JsonValue devices{};
  };
  struct Diagnostics {
    std::string text{};
  };
  struct Licenses {
    std::vector<std::string> texts{};
    std::vector<LicenceLibrary> libraries{};
  };
  struct UpdateState {
    std::string state{};  // "checking", "downloading", "current", "ready", "error", "off"
    std::optional<UpdateChannel> channel{};
    std::optional<std::string> version{};
    std::optional<std::string> error{};
  };
  struct DiscordStatus {
    std::string state{};  // "connected", "not-found", "failed", "refused"
    std::optional<std::string> message{};
  };
  struct Link {
    std::string url{};
  };
  struct MediaKey {
    bridge::MediaKey key;
  };
  // A failure told to the page. The text often quotes what the page or a
  // peer sent, so it is cut to base::kMaxMessageBytes here, where every
  // "error" event is made; the proxies' secret pieces are masked before the
  // cut (outbound_json.cpp).
  struct Error {
    Error() = default;
    explicit Error(std::string text);
    std::string message{};
  };
  struct DownloadState {
    std::string folder{};
    std::vector<DownloadSummary> jobs{};
  };
  struct DownloadProgress {
    std::string id{};
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> total{};
    std::uint64_t speed = 0;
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

}  // namespace palomerine::core::bridge
