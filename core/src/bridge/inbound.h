// inbound.h: `Inbound`, one request of the page, a variant of records, and
// its reader. Each family declares its requests in a header of its own, each
// request with its rows (inbound_rows.h); this is the one list of them all.
// The intake reads the text with read_inbound on the main thread and hands
// the request to the dispatcher; nothing behind the bridge sees JSON.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/src/result.h"
#include "core/src/bridge/inbound_app.h"
#include "core/src/bridge/inbound_downloads.h"
#include "core/src/bridge/inbound_external.h"
#include "core/src/bridge/inbound_playback.h"
#include "core/src/bridge/inbound_window.h"

namespace palomerine::core::bridge {

struct Inbound {
  using PlayerLoad = requests::PlayerLoad;
  using PlayerStop = requests::PlayerStop;
  using PlayerUnqueue = requests::PlayerUnqueue;
  using PlayerSet = requests::PlayerSet;
  using PlayerSeek = requests::PlayerSeek;
  using PlayerSubtitleAdd = requests::PlayerSubtitleAdd;
  using PlayerStyle = requests::PlayerStyle;
  using PlayerStatsOverlay = requests::PlayerStatsOverlay;
  using PlayerSubtitleLines = requests::PlayerSubtitleLines;
  using PlayerSubtitleIndex = requests::PlayerSubtitleIndex;
  using PlayerThumbnail = requests::PlayerThumbnail;
  using PlayerSync = requests::PlayerSync;
  using PlayerSettings = requests::PlayerSettings;
  using PlayerKey = requests::PlayerKey;
  using YoutubeResolve = requests::YoutubeResolve;
  using AudioDevices = requests::AudioDevices;
  using SubtitleFile = requests::SubtitleFile;
  using ExternalPlayers = requests::ExternalPlayers;
  using ExternalChoose = requests::ExternalChoose;
  using ExternalOpen = requests::ExternalOpen;
  using ExternalClose = requests::ExternalClose;
  using Fullscreen = requests::Fullscreen;
  using Pip = requests::Pip;
  using PlayerFrame = requests::PlayerFrame;
  using Minimize = requests::Minimize;
  using Close = requests::Close;
  using WindowDrag = requests::WindowDrag;
  using WindowResize = requests::WindowResize;
  using WindowMaximize = requests::WindowMaximize;
  using WindowState = requests::WindowState;
  using WindowButtons = requests::WindowButtons;
  using AppInfo = requests::AppInfo;
  using VideoOutput = requests::VideoOutput;
  using Restart = requests::Restart;
  using OpenMpvConfig = requests::OpenMpvConfig;
  using OpenLogs = requests::OpenLogs;
  using Diagnostics = requests::Diagnostics;
  using Licenses = requests::Licenses;
  using UpdateCheck = requests::UpdateCheck;
  using UpdateApply = requests::UpdateApply;
  using WebError = requests::WebError;
  using Log = requests::Log;
  using Presence = requests::Presence;
  using DiscordCheck = requests::DiscordCheck;
  using NowPlaying = requests::NowPlaying;
  using LinksReady = requests::LinksReady;
  using DownloadAdd = requests::DownloadAdd;
  using DownloadControl = requests::DownloadControl;
  using DownloadRemove = requests::DownloadRemove;
  using DownloadList = requests::DownloadList;
  using DownloadFolder = requests::DownloadFolder;
  using DownloadOpen = requests::DownloadOpen;
  using DownloadConfig = requests::DownloadConfig;

  // One entry per request. Its place here is its index, and the order in
  // which the reader's "unknown variant" text lists the tags.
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
// Only tests call it, to walk every request.
std::span<const std::string_view> inbound_tags();

// The tag of a request: "player-load" for Inbound::PlayerLoad.
std::string_view inbound_tag(const Inbound& request);

// Reads one message text into a request, or gives the reader's error text.
// Faults met while the text is scanned (the JSON itself, the "type" key and
// its value, text after the value) end in " at line L column C"; faults of the
// request's own keys have no position.
base::Result<Inbound, std::string> read_inbound(std::string_view text);

}  // namespace palomerine::core::bridge
