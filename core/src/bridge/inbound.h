// inbound.h: `Inbound`, one request of the page, a variant of 53 records, and
// its reader. The page posts each request as one JSON object whose "type"
// holds the request's tag; the request's own keys stand beside it. The intake
// reads the text with read_inbound on the main thread and hands the request to
// the dispatcher; nothing behind the bridge sees JSON.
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

struct Inbound {
  // "external": true sends the request to the external player.
  struct PlayerLoad {
    bool external = false;
    LoadOptions options;
    bool operator==(const PlayerLoad&) const = default;
  };
  struct PlayerStop {
    bool external = false;
    bool operator==(const PlayerStop&) const = default;
  };
  struct PlayerUnqueue {
    bool external = false;
    bool operator==(const PlayerUnqueue&) const = default;
  };
  struct PlayerSet {
    bool external = false;
    PlayerChanges changes;
    bool operator==(const PlayerSet&) const = default;
  };
  struct PlayerSeek {
    double position_ms = 0.0;
    bool external = false;
    bool operator==(const PlayerSeek&) const = default;
  };
  struct PlayerSubtitleAdd {
    std::string url;
    std::string title;
    std::string language;
    std::optional<std::uint64_t> replace;  // id of a subtitle track to remove first
    bool external = false;
    bool operator==(const PlayerSubtitleAdd&) const = default;
  };
  struct PlayerStyle {
    Style style;
    bool operator==(const PlayerStyle&) const = default;
  };
  struct PlayerStatsOverlay {
    std::optional<std::string> page;  // none hides the overlay
    bool external = false;
    bool operator==(const PlayerStatsOverlay&) const = default;
  };
  struct PlayerSubtitleLines {
    std::optional<std::string> track;  // none stops the reports
    bool operator==(const PlayerSubtitleLines&) const = default;
  };
  struct PlayerSubtitleIndex {
    bool operator==(const PlayerSubtitleIndex&) const = default;
  };
  struct PlayerThumbnail {
    std::string url;
    HeaderMap headers;
    std::optional<double> position_ms;  // none: only open the video's previews
    std::optional<double> showing_ms;   // the keyframe whose picture the page shows
    bool operator==(const PlayerThumbnail&) const = default;
  };
  struct PlayerSync {
    bool external = false;
    bool operator==(const PlayerSync&) const = default;
  };
  struct PlayerSettings {
    Settings settings;
    bool operator==(const PlayerSettings&) const = default;
  };
  struct PlayerKey {
    std::string key;  // one mpv key name
    bool operator==(const PlayerKey&) const = default;
  };
  struct YoutubeResolve {
    std::string request;  // the page's token, carried back in the answer
    std::string id;
    bool operator==(const YoutubeResolve&) const = default;
  };
  struct AudioDevices {
    bool operator==(const AudioDevices&) const = default;
  };
  struct SubtitleFile {
    std::string name;
    std::string data;  // base64
    bool external = false;
    bool operator==(const SubtitleFile&) const = default;
  };
  struct ExternalPlayers {
    bool operator==(const ExternalPlayers&) const = default;
  };
  struct ExternalChoose {
    std::string player;
    bool operator==(const ExternalChoose&) const = default;
  };
  struct ExternalOpen {
    std::string player;
    std::optional<std::string> title;
    bool operator==(const ExternalOpen&) const = default;
  };
  struct ExternalClose {
    bool operator==(const ExternalClose&) const = default;
  };
  struct Fullscreen {
    std::optional<bool> value;  // none toggles
    bool operator==(const Fullscreen&) const = default;
  };
  struct Pip {
    std::optional<bool> value;
    bool operator==(const Pip&) const = default;
  };
  struct PlayerFrame {
    std::optional<VideoFrame> frame;  // none: the video fills the window under the page
    bool operator==(const PlayerFrame&) const = default;
  };
  struct Minimize {
    bool operator==(const Minimize&) const = default;
  };
  struct Close {
    bool operator==(const Close&) const = default;
  };
  struct WindowDrag {
    bool operator==(const WindowDrag&) const = default;
  };
  struct WindowResize {
    std::string edge;  // "n", "ne", "nw"
    bool operator==(const WindowResize&) const = default;
  };
  struct WindowMaximize {
    bool operator==(const WindowMaximize&) const = default;
  };
  struct WindowState {
    bool operator==(const WindowState&) const = default;
  };
  struct WindowButtons {
    bool visible = false;
    bool operator==(const WindowButtons&) const = default;
  };
  struct AppInfo {
    bool operator==(const AppInfo&) const = default;
  };
  struct VideoOutput {
    std::optional<std::string> output;
    bool operator==(const VideoOutput&) const = default;
  };
  struct Restart {
    bool operator==(const Restart&) const = default;
  };
  struct OpenMpvConfig {
    bool operator==(const OpenMpvConfig&) const = default;
  };
  struct OpenLogs {
    bool operator==(const OpenLogs&) const = default;
  };
  struct Diagnostics {
    std::optional<std::string> web;
    std::optional<std::string> server;
    bool operator==(const Diagnostics&) const = default;
  };
  struct Licenses {
    bool operator==(const Licenses&) const = default;
  };
  struct UpdateCheck {
    std::optional<UpdateChannel> channel;
    bool operator==(const UpdateCheck&) const = default;
  };
  struct UpdateApply {
    bool operator==(const UpdateApply&) const = default;
  };
  struct WebError {
    std::string message;
    bool operator==(const WebError&) const = default;
  };
  struct Log {
    LogLevel level = LogLevel::Info;
    std::string message;
    bool operator==(const Log&) const = default;
  };
  struct Presence {
    std::optional<bridge::Presence> presence;  // none clears the presence
    bool operator==(const Presence&) const = default;
  };
  struct DiscordCheck {
    bool operator==(const DiscordCheck&) const = default;
  };
  struct NowPlaying {
    std::optional<Item> item;  // none: nothing plays
    bool operator==(const NowPlaying&) const = default;
  };
  struct LinksReady {
    bool operator==(const LinksReady&) const = default;
  };
  struct DownloadAdd {
    std::vector<DownloadJob> jobs;
    bool operator==(const DownloadAdd&) const = default;
  };
  struct DownloadControl {
    std::string id;
    std::string action;  // "pause", "resume", "retry"; others are the dispatcher's to refuse
    bool operator==(const DownloadControl&) const = default;
  };
  struct DownloadRemove {
    std::string id;
    bool files = false;  // delete the job's files too
    bool operator==(const DownloadRemove&) const = default;
  };
  struct DownloadList {
    bool operator==(const DownloadList&) const = default;
  };
  struct DownloadFolder {
    bool operator==(const DownloadFolder&) const = default;
  };
  struct DownloadOpen {
    std::optional<std::string> id;
    bool operator==(const DownloadOpen&) const = default;
  };
  struct DownloadConfig {
    std::uint32_t concurrent = 0;  // the service clamps it to 1..4
    bool operator==(const DownloadConfig&) const = default;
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

// The 53 tags, indexed like Inbound::Value: "player-load", "player-stop", ...
std::span<const std::string_view> inbound_tags();

// The tag of a request: "player-load" for Inbound::PlayerLoad.
std::string_view inbound_tag(const Inbound& request);

// Reads one message text into a request, or gives the reader's error text.
// Faults met while the text is scanned (the JSON itself, the "type" key and
// its value, text after the value) end in " at line L column C"; faults of the
// request's own keys have no position.
base::Result<Inbound, std::string> read_inbound(std::string_view text);

}  // namespace palomerine::core::bridge
