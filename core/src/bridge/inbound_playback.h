// inbound_playback.h: the page's playback requests, for the embedded or the
// external player, the thumbnails, the trailer resolver and the subtitle
// files. Listed in `Inbound` (inbound.h), which reads them by their rows
// (inbound_rows.h); their bodies are in records_playback.h, records_style.h
// and records_settings.h. Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/src/bridge/inbound_rows.h"
#include "core/src/bridge/records_playback.h"
#include "core/src/bridge/records_settings.h"
#include "core/src/bridge/records_style.h"

namespace palomerine::core::bridge {

// The requests, each named in `Inbound` as Inbound::<name>.
namespace requests {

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

}  // namespace requests

}  // namespace palomerine::core::bridge
