// outbound.h: the events the program sends to the page. Every piece of news
// for the page is one `Outbound`, a variant of records; the subsystems that
// report build them (playback, thumbnails, downloads, updates, now-playing
// integrations, the licence list, the shell, the dispatcher) and hand them to
// an event sink. Only outbound_json.h turns them into text.
//
// Each family declares its events in a header of its own, each event with its
// rows (outbound_rows.h); this is the one list of them all. Plain records;
// any thread.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "core/src/bridge/outbound_app.h"
#include "core/src/bridge/outbound_downloads.h"
#include "core/src/bridge/outbound_external.h"
#include "core/src/bridge/outbound_now_playing.h"
#include "core/src/bridge/outbound_playback.h"
#include "core/src/bridge/outbound_window.h"

namespace palomerine::core::bridge {

struct Outbound {
  using YoutubeResolved = events::YoutubeResolved;
  using PlayerState = events::PlayerState;
  using PlayerTracks = events::PlayerTracks;
  using PlayerChapters = events::PlayerChapters;
  using PlayerSubtitleLines = events::PlayerSubtitleLines;
  using PlayerSubtitleIndex = events::PlayerSubtitleIndex;
  using PlayerThumbnail = events::PlayerThumbnail;
  using PlayerEvent = events::PlayerEvent;
  using VideoColour = events::VideoColour;
  using VideoAspect = events::VideoAspect;
  using PlayerEnded = events::PlayerEnded;
  using ExternalPlayers = events::ExternalPlayers;
  using ExternalEnded = events::ExternalEnded;
  using Fullscreen = events::Fullscreen;
  using Pip = events::Pip;
  using PlayerFrame = events::PlayerFrame;
  using WindowState = events::WindowState;
  using AppInfo = events::AppInfo;
  using VideoOutput = events::VideoOutput;
  using AudioDevices = events::AudioDevices;
  using Diagnostics = events::Diagnostics;
  using Licenses = events::Licenses;
  using UpdateState = events::UpdateState;
  using DiscordStatus = events::DiscordStatus;
  using Link = events::Link;
  using MediaKey = events::MediaKey;
  using Error = events::Error;
  using DownloadState = events::DownloadState;
  using DownloadProgress = events::DownloadProgress;

  // One entry per event. Its place here is its index in the variant, which
  // nothing outside the program sees: the page tells the events apart by
  // their tags (below).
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
