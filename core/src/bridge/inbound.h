// inbound.h: `Inbound`, one request of the page, a variant of records, and
// its reader. The page posts each request as one JSON object whose "type"
// holds the request's tag; the request's own keys stand beside it, declared
// by the rows inside each record (base/src/json_rows.h); a record without
// rows has no keys and ignores any. The intake reads the text with
// read_inbound on the main thread and hands the request to the dispatcher;
// nothing behind the bridge sees JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/result.h"
#include "core/src/bridge/records_app.h"
#include "core/src/bridge/records_downloads.h"
#include "core/src/bridge/records_playback.h"
#include "core/src/bridge/records_settings.h"
#include "core/src/bridge/records_style.h"
#include "core/src/bridge/records_window.h"

namespace palomerine::core::bridge {

// The key whose value names the request.
inline constexpr std::string_view kRequestTagKey = "type";

// The table of a request: its tag, the value of "type" that the reader
// matches as it scans the message (inbound_read.cpp), and its own keys. A
// request is always the message's whole object, so the table has no other
// form to refuse.
template <class R, auto... Members>
constexpr auto request_rows(std::string_view tag, base::JsonRow<Members>... rows) {
  auto table = json_table<R>("internally tagged enum Inbound", base::JsonForm::Object, rows...);
  table.tag = {kRequestTagKey, tag};
  return table;
}

struct Inbound {
  // "external": true sends the request to the external player.
  struct PlayerLoad {
    bool external = false;
    LoadOptions options;
    bool operator==(const PlayerLoad&) const = default;
    // "external" is read with the other keys, the flat record from the same
    // object after them, so a fault of "external" is met first.
    friend constexpr auto json_rows(base::JsonOf<PlayerLoad>) {
      return request_rows<PlayerLoad>("player-load", json_field<&PlayerLoad::external>("external", kDefault),
                                      json_flatten<&PlayerLoad::options>());
    }
  };
  struct PlayerStop {
    bool external = false;
    bool operator==(const PlayerStop&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerStop>) {
      return request_rows<PlayerStop>("player-stop", json_field<&PlayerStop::external>("external", kDefault));
    }
  };
  struct PlayerUnqueue {
    bool external = false;
    bool operator==(const PlayerUnqueue&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerUnqueue>) {
      return request_rows<PlayerUnqueue>("player-unqueue", json_field<&PlayerUnqueue::external>("external", kDefault));
    }
  };
  struct PlayerSet {
    bool external = false;
    PlayerChanges changes;
    bool operator==(const PlayerSet&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerSet>) {
      return request_rows<PlayerSet>("player-set", json_field<&PlayerSet::external>("external", kDefault),
                                     json_flatten<&PlayerSet::changes>());
    }
  };
  struct PlayerSeek {
    double position_ms = 0.0;
    bool external = false;
    bool operator==(const PlayerSeek&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerSeek>) {
      return request_rows<PlayerSeek>("player-seek", json_field<&PlayerSeek::position_ms>("positionMs", kRequired),
                                      json_field<&PlayerSeek::external>("external", kDefault));
    }
  };
  struct PlayerSubtitleAdd {
    std::string url;
    std::string title;
    std::string language;
    std::optional<std::uint64_t> replace;  // id of a subtitle track to remove first
    bool external = false;
    bool operator==(const PlayerSubtitleAdd&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerSubtitleAdd>) {
      return request_rows<PlayerSubtitleAdd>("player-subtitle-add",
                                             json_field<&PlayerSubtitleAdd::url>("url", kRequired),
                                             json_field<&PlayerSubtitleAdd::title>("title", kRequired),
                                             json_field<&PlayerSubtitleAdd::language>("language", kRequired),
                                             json_field<&PlayerSubtitleAdd::replace>("replace", kOptional),
                                             json_field<&PlayerSubtitleAdd::external>("external", kDefault));
    }
  };
  struct PlayerStyle {
    Style style;
    bool operator==(const PlayerStyle&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerStyle>) {
      return request_rows<PlayerStyle>("player-style", json_flatten<&PlayerStyle::style>());
    }
  };
  struct PlayerStatsOverlay {
    std::optional<std::string> page;  // none hides the overlay
    bool external = false;
    bool operator==(const PlayerStatsOverlay&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerStatsOverlay>) {
      return request_rows<PlayerStatsOverlay>("player-stats-overlay",
                                              json_field<&PlayerStatsOverlay::page>("page", kOptional),
                                              json_field<&PlayerStatsOverlay::external>("external", kDefault));
    }
  };
  struct PlayerSubtitleLines {
    std::optional<std::string> track;  // none stops the reports
    bool operator==(const PlayerSubtitleLines&) const = default;
    // No "external": these lines always come from the embedded player.
    friend constexpr auto json_rows(base::JsonOf<PlayerSubtitleLines>) {
      return request_rows<PlayerSubtitleLines>("player-subtitle-lines",
                                               json_field<&PlayerSubtitleLines::track>("track", kOptional));
    }
  };
  struct PlayerSubtitleIndex {
    bool operator==(const PlayerSubtitleIndex&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerSubtitleIndex>) {
      return request_rows<PlayerSubtitleIndex>("player-subtitle-index");
    }
  };
  struct PlayerThumbnail {
    std::string url;
    HeaderMap headers;
    std::optional<double> position_ms;  // none: only open the video's previews
    std::optional<double> showing_ms;   // the keyframe whose picture the page shows
    bool operator==(const PlayerThumbnail&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerThumbnail>) {
      return request_rows<PlayerThumbnail>("player-thumbnail", json_field<&PlayerThumbnail::url>("url", kRequired),
                                           json_field<&PlayerThumbnail::headers>("headers", kDefault),
                                           json_field<&PlayerThumbnail::position_ms>("positionMs", kOptional),
                                           json_field<&PlayerThumbnail::showing_ms>("showingMs", kOptional));
    }
  };
  struct PlayerSync {
    bool external = false;
    bool operator==(const PlayerSync&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerSync>) {
      return request_rows<PlayerSync>("player-sync", json_field<&PlayerSync::external>("external", kDefault));
    }
  };
  struct PlayerSettings {
    Settings settings;
    bool operator==(const PlayerSettings&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerSettings>) {
      return request_rows<PlayerSettings>("player-settings", json_flatten<&PlayerSettings::settings>());
    }
  };
  struct PlayerKey {
    std::string key;  // one mpv key name
    bool operator==(const PlayerKey&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerKey>) {
      return request_rows<PlayerKey>("player-key", json_field<&PlayerKey::key>("key", kRequired));
    }
  };
  struct YoutubeResolve {
    std::string request;  // the page's token, carried back in the answer
    std::string id;
    bool operator==(const YoutubeResolve&) const = default;
    friend constexpr auto json_rows(base::JsonOf<YoutubeResolve>) {
      return request_rows<YoutubeResolve>("youtube-resolve", json_field<&YoutubeResolve::request>("request", kRequired),
                                          json_field<&YoutubeResolve::id>("id", kRequired));
    }
  };
  struct AudioDevices {
    bool operator==(const AudioDevices&) const = default;
    friend constexpr auto json_rows(base::JsonOf<AudioDevices>) { return request_rows<AudioDevices>("audio-devices"); }
  };
  struct SubtitleFile {
    std::string name;
    std::string data;  // base64
    bool external = false;
    bool operator==(const SubtitleFile&) const = default;
    friend constexpr auto json_rows(base::JsonOf<SubtitleFile>) {
      return request_rows<SubtitleFile>("subtitle-file", json_field<&SubtitleFile::name>("name", kRequired),
                                        json_field<&SubtitleFile::data>("data", kRequired),
                                        json_field<&SubtitleFile::external>("external", kDefault));
    }
  };
  struct ExternalPlayers {
    bool operator==(const ExternalPlayers&) const = default;
    friend constexpr auto json_rows(base::JsonOf<ExternalPlayers>) {
      return request_rows<ExternalPlayers>("external-players");
    }
  };
  struct ExternalChoose {
    std::string player;
    bool operator==(const ExternalChoose&) const = default;
    friend constexpr auto json_rows(base::JsonOf<ExternalChoose>) {
      return request_rows<ExternalChoose>("external-choose", json_field<&ExternalChoose::player>("player", kRequired));
    }
  };
  struct ExternalOpen {
    std::string player;
    std::optional<std::string> title;
    bool operator==(const ExternalOpen&) const = default;
    friend constexpr auto json_rows(base::JsonOf<ExternalOpen>) {
      return request_rows<ExternalOpen>("external-open", json_field<&ExternalOpen::player>("player", kRequired),
                                        json_field<&ExternalOpen::title>("title", kOptional));
    }
  };
  struct ExternalClose {
    bool operator==(const ExternalClose&) const = default;
    friend constexpr auto json_rows(base::JsonOf<ExternalClose>) {
      return request_rows<ExternalClose>("external-close");
    }
  };
  struct Fullscreen {
    std::optional<bool> value;  // none toggles
    bool operator==(const Fullscreen&) const = default;
    friend constexpr auto json_rows(base::JsonOf<Fullscreen>) {
      return request_rows<Fullscreen>("fullscreen", json_field<&Fullscreen::value>("value", kOptional));
    }
  };
  struct Pip {
    std::optional<bool> value;
    bool operator==(const Pip&) const = default;
    friend constexpr auto json_rows(base::JsonOf<Pip>) {
      return request_rows<Pip>("pip", json_field<&Pip::value>("value", kOptional));
    }
  };
  struct PlayerFrame {
    std::optional<VideoFrame> frame;  // none: the video fills the window under the page
    bool operator==(const PlayerFrame&) const = default;
    friend constexpr auto json_rows(base::JsonOf<PlayerFrame>) {
      return request_rows<PlayerFrame>("player-frame", json_field<&PlayerFrame::frame>("frame", kOptional));
    }
  };
  struct Minimize {
    bool operator==(const Minimize&) const = default;
    friend constexpr auto json_rows(base::JsonOf<Minimize>) { return request_rows<Minimize>("minimize"); }
  };
  struct Close {
    bool operator==(const Close&) const = default;
    friend constexpr auto json_rows(base::JsonOf<Close>) { return request_rows<Close>("close"); }
  };
  struct WindowDrag {
    bool operator==(const WindowDrag&) const = default;
    friend constexpr auto json_rows(base::JsonOf<WindowDrag>) { return request_rows<WindowDrag>("window-drag"); }
  };
  struct WindowResize {
    std::string edge;  // "n", "ne", "nw"
    bool operator==(const WindowResize&) const = default;
    friend constexpr auto json_rows(base::JsonOf<WindowResize>) {
      return request_rows<WindowResize>("window-resize", json_field<&WindowResize::edge>("edge", kRequired));
    }
  };
  struct WindowMaximize {
    bool operator==(const WindowMaximize&) const = default;
    friend constexpr auto json_rows(base::JsonOf<WindowMaximize>) {
      return request_rows<WindowMaximize>("window-maximize");
    }
  };
  struct WindowState {
    bool operator==(const WindowState&) const = default;
    friend constexpr auto json_rows(base::JsonOf<WindowState>) { return request_rows<WindowState>("window-state"); }
  };
  struct WindowButtons {
    bool visible = false;
    bool operator==(const WindowButtons&) const = default;
    friend constexpr auto json_rows(base::JsonOf<WindowButtons>) {
      return request_rows<WindowButtons>("window-buttons", json_field<&WindowButtons::visible>("visible", kRequired));
    }
  };
  struct AppInfo {
    bool operator==(const AppInfo&) const = default;
    friend constexpr auto json_rows(base::JsonOf<AppInfo>) { return request_rows<AppInfo>("app-info"); }
  };
  struct VideoOutput {
    std::optional<std::string> output;
    bool operator==(const VideoOutput&) const = default;
    friend constexpr auto json_rows(base::JsonOf<VideoOutput>) {
      return request_rows<VideoOutput>("video-output", json_field<&VideoOutput::output>("output", kOptional));
    }
  };
  struct Restart {
    bool operator==(const Restart&) const = default;
    friend constexpr auto json_rows(base::JsonOf<Restart>) { return request_rows<Restart>("restart"); }
  };
  struct OpenMpvConfig {
    bool operator==(const OpenMpvConfig&) const = default;
    friend constexpr auto json_rows(base::JsonOf<OpenMpvConfig>) {
      return request_rows<OpenMpvConfig>("open-mpv-config");
    }
  };
  struct OpenLogs {
    bool operator==(const OpenLogs&) const = default;
    friend constexpr auto json_rows(base::JsonOf<OpenLogs>) { return request_rows<OpenLogs>("open-logs"); }
  };
  struct Diagnostics {
    std::optional<std::string> web;
    std::optional<std::string> server;
    bool operator==(const Diagnostics&) const = default;
    friend constexpr auto json_rows(base::JsonOf<Diagnostics>) {
      return request_rows<Diagnostics>("diagnostics", json_field<&Diagnostics::web>("web", kOptional),
                                       json_field<&Diagnostics::server>("server", kOptional));
    }
  };
  struct Licenses {
    bool operator==(const Licenses&) const = default;
    friend constexpr auto json_rows(base::JsonOf<Licenses>) { return request_rows<Licenses>("licenses"); }
  };
  struct UpdateCheck {
    std::optional<UpdateChannel> channel;
    bool operator==(const UpdateCheck&) const = default;
    friend constexpr auto json_rows(base::JsonOf<UpdateCheck>) {
      return request_rows<UpdateCheck>("update-check", json_field<&UpdateCheck::channel>("channel", kOptional));
    }
  };
  struct UpdateApply {
    bool operator==(const UpdateApply&) const = default;
    friend constexpr auto json_rows(base::JsonOf<UpdateApply>) { return request_rows<UpdateApply>("update-apply"); }
  };
  struct WebError {
    std::string message;
    bool operator==(const WebError&) const = default;
    friend constexpr auto json_rows(base::JsonOf<WebError>) {
      return request_rows<WebError>("web-error", json_field<&WebError::message>("message", kRequired));
    }
  };
  struct Log {
    LogLevel level = LogLevel::Info;
    std::string message;
    bool operator==(const Log&) const = default;
    friend constexpr auto json_rows(base::JsonOf<Log>) {
      return request_rows<Log>("log", json_field<&Log::level>("level", kRequired),
                               json_field<&Log::message>("message", kRequired));
    }
  };
  struct Presence {
    std::optional<bridge::Presence> presence;  // none clears the presence
    bool operator==(const Presence&) const = default;
    friend constexpr auto json_rows(base::JsonOf<Presence>) {
      return request_rows<Presence>("presence", json_field<&Presence::presence>("presence", kOptional));
    }
  };
  struct DiscordCheck {
    bool operator==(const DiscordCheck&) const = default;
    friend constexpr auto json_rows(base::JsonOf<DiscordCheck>) { return request_rows<DiscordCheck>("discord-check"); }
  };
  struct NowPlaying {
    std::optional<Item> item;  // none: nothing plays
    bool operator==(const NowPlaying&) const = default;
    friend constexpr auto json_rows(base::JsonOf<NowPlaying>) {
      return request_rows<NowPlaying>("now-playing", json_field<&NowPlaying::item>("item", kOptional));
    }
  };
  struct LinksReady {
    bool operator==(const LinksReady&) const = default;
    friend constexpr auto json_rows(base::JsonOf<LinksReady>) { return request_rows<LinksReady>("links-ready"); }
  };
  struct DownloadAdd {
    std::vector<DownloadJob> jobs;
    bool operator==(const DownloadAdd&) const = default;
    friend constexpr auto json_rows(base::JsonOf<DownloadAdd>) {
      return request_rows<DownloadAdd>("download-add", json_field<&DownloadAdd::jobs>("jobs", kRequired));
    }
  };
  struct DownloadControl {
    std::string id;
    std::string action;  // "pause", "resume", "retry"; others are the dispatcher's to refuse
    bool operator==(const DownloadControl&) const = default;
    friend constexpr auto json_rows(base::JsonOf<DownloadControl>) {
      return request_rows<DownloadControl>("download-control", json_field<&DownloadControl::id>("id", kRequired),
                                           json_field<&DownloadControl::action>("action", kRequired));
    }
  };
  struct DownloadRemove {
    std::string id;
    bool files = false;  // delete the job's files too
    bool operator==(const DownloadRemove&) const = default;
    friend constexpr auto json_rows(base::JsonOf<DownloadRemove>) {
      return request_rows<DownloadRemove>("download-remove", json_field<&DownloadRemove::id>("id", kRequired),
                                          json_field<&DownloadRemove::files>("files", kRequired));
    }
  };
  struct DownloadList {
    bool operator==(const DownloadList&) const = default;
    friend constexpr auto json_rows(base::JsonOf<DownloadList>) { return request_rows<DownloadList>("download-list"); }
  };
  struct DownloadFolder {
    bool operator==(const DownloadFolder&) const = default;
    friend constexpr auto json_rows(base::JsonOf<DownloadFolder>) {
      return request_rows<DownloadFolder>("download-folder");
    }
  };
  struct DownloadOpen {
    std::optional<std::string> id;
    bool operator==(const DownloadOpen&) const = default;
    friend constexpr auto json_rows(base::JsonOf<DownloadOpen>) {
      return request_rows<DownloadOpen>("download-open", json_field<&DownloadOpen::id>("id", kOptional));
    }
  };
  struct DownloadConfig {
    std::uint32_t concurrent = 0;  // the service clamps it to 1..4
    bool operator==(const DownloadConfig&) const = default;
    friend constexpr auto json_rows(base::JsonOf<DownloadConfig>) {
      return request_rows<DownloadConfig>("download-config",
                                          json_field<&DownloadConfig::concurrent>("concurrent", kRequired));
    }
  };

  // The declaration order is each request's index.
  using Value = std::variant<PlayerLoad, PlayerStop, PlayerUnqueue, PlayerSet, PlayerSeek, PlayerSubtitleAdd,
                             PlayerStyle, PlayerStatsOverlay, PlayerSubtitleLines, PlayerSubtitleIndex,
                             PlayerThumbnail, PlayerSync, PlayerSettings, PlayerKey, YoutubeResolve, AudioDevices,
                             SubtitleFile, ExternalPlayers, ExternalChoose, ExternalOpen, ExternalClose, Fullscreen,
                             Pip, PlayerFrame, Minimize, Close, WindowDrag, WindowResize, WindowMaximize,
                             WindowState, WindowButtons, AppInfo, VideoOutput, Restart, OpenMpvConfig, OpenLogs,
                             Diagnostics, Licenses, UpdateCheck, UpdateApply, WebError, Log, Presence,
                             DiscordCheck, NowPlaying, LinksReady, DownloadAdd, DownloadControl, DownloadRemove,
                             DownloadList, DownloadFolder, DownloadOpen, DownloadConfig>;

  template <class Request>
    requires std::is_constructible_v<Value, Request&&>
  Inbound(Request&& request) : value(std::forward<Request>(request)) {}

  bool operator==(const Inbound&) const = default;

  Value value;
};

// The tags, indexed like Inbound::Value: "player-load", "player-stop", ...
std::span<const std::string_view> inbound_tags();

// The tag of a request: "player-load" for Inbound::PlayerLoad.
std::string_view inbound_tag(const Inbound& request);

// Reads one message text into a request, or gives the reader's error text.
// Faults met while the text is scanned (the JSON itself, the "type" key and
// its value, text after the value) end in " at line L column C"; faults of the
// request's own keys have no position.
base::Result<Inbound, std::string> read_inbound(std::string_view text);

}  // namespace palomerine::core::bridge
