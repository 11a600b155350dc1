// outbound_rows.h: the written form of every event and nested record, one
// row per key in the order the page reads them. The writer in
// outbound_json.cpp walks these rows and is the only file that includes this,
// besides its test.
//
// Presence of a key: Always is always written; Omit leaves the key out when
// the optional is empty; Null writes null then; TrueOnly writes a bool only
// when it is true. A "player-state" "audio" or "subtitle" is an optional
// optional text under Omit: unchanged leaves the key out, no track is null.
//
// Text of a key: Data is the page's own and goes out as it is: what the page
// sent, what a file or a player holds, what the app made (paths, addresses,
// ids, titles, names). Message is a message or an error in words that another
// program may have written: the writer masks the proxies' user names and
// passwords in it (core/src/logs/secret_pieces.h). A Message row holds a
// text or an optional text.
#pragma once

#include <string_view>
#include <tuple>

#include "core/src/bridge/outbound.h"
#include "core/src/bridge/player_state_rows.h"

namespace palomerine::core::bridge::outbound_rows {

enum class Presence { Always, Omit, Null, TrueOnly };
enum class Text { Data, Message };

template <class Record, class T>
struct Field {
  std::string_view key;
  T Record::*member;
  Presence presence;
  Text text;
};

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view key, T Record::*member,
                                 Presence presence = Presence::Always) {
  return {key, member, presence, Text::Data};
}

// A row whose text is a message (Text::Message).
template <class Record, class T>
constexpr Field<Record, T> message(std::string_view key, T Record::*member,
                                   Presence presence = Presence::Always) {
  return {key, member, presence, Text::Message};
}

// `tag` is the value of the first key ("type" of an event, "action" of a
// media key); nested records have none.
template <class... Fields>
struct Layout {
  std::string_view tag;
  std::tuple<Fields...> fields;
};

template <class... Fields>
constexpr Layout<Fields...> tagged(std::string_view tag, Fields... fields) {
  return {tag, {fields...}};
}
template <class... Fields>
constexpr Layout<Fields...> untagged(Fields... fields) {
  return {{}, {fields...}};
}

// Picks a layout by record type: layout(Of<Track>{}).
template <class T>
struct Of {};

constexpr auto kOmit = Presence::Omit;
constexpr auto kNull = Presence::Null;
constexpr auto kTrueOnly = Presence::TrueOnly;

using O = Outbound;

// Nested records.

constexpr auto layout(Of<TimeRange>) {
  return untagged(field("startMs", &TimeRange::start_ms),
                  field("endMs", &TimeRange::end_ms));
}

constexpr auto layout(Of<Track>) {
  return untagged(field("id", &Track::id),
                  field("type", &Track::type),
                  field("title", &Track::title, kOmit),
                  field("language", &Track::language, kOmit),
                  field("codec", &Track::codec, kOmit),
                  field("default", &Track::is_default),
                  field("forced", &Track::forced),
                  field("hearingImpaired", &Track::hearing_impaired),
                  field("visualImpaired", &Track::visual_impaired),
                  field("external", &Track::external),
                  field("url", &Track::url, kOmit));
}

constexpr auto layout(Of<Chapter>) {
  return untagged(field("title", &Chapter::title, kOmit),
                  field("startMs", &Chapter::start_ms));
}

constexpr auto layout(Of<ExternalPlayerInfo>) {
  return untagged(field("id", &ExternalPlayerInfo::id),
                  field("path", &ExternalPlayerInfo::path, kNull));
}

constexpr auto layout(Of<LicenceLibrary>) {
  return untagged(field("name", &LicenceLibrary::name),
                  field("version", &LicenceLibrary::version, kOmit),
                  field("licence", &LicenceLibrary::licence, kOmit),
                  field("url", &LicenceLibrary::url, kOmit),
                  field("texts", &LicenceLibrary::texts));
}

constexpr auto layout(Of<DownloadSummary>) {
  return untagged(field("id", &DownloadSummary::id),
                  field("state", &DownloadSummary::state),
                  field("bytes", &DownloadSummary::bytes),
                  field("total", &DownloadSummary::total, kNull),
                  message("error", &DownloadSummary::error, kNull),
                  field("video", &DownloadSummary::video, kNull),
                  field("subtitles", &DownloadSummary::subtitles));
}

// Media keys, tagged by "action".

constexpr auto layout(Of<MediaKey::Play>) { return tagged("play"); }
constexpr auto layout(Of<MediaKey::Pause>) { return tagged("pause"); }
constexpr auto layout(Of<MediaKey::Toggle>) { return tagged("toggle"); }
constexpr auto layout(Of<MediaKey::Stop>) { return tagged("stop"); }
constexpr auto layout(Of<MediaKey::Next>) { return tagged("next"); }
constexpr auto layout(Of<MediaKey::Previous>) { return tagged("previous"); }
constexpr auto layout(Of<MediaKey::Seek>) {
  return tagged("seek", field("position", &MediaKey::Seek::position_ms));
}
constexpr auto layout(Of<MediaKey::Skip>) {
  return tagged("skip", field("offset", &MediaKey::Skip::offset_ms));
}

// Events, tagged by "type".

constexpr auto layout(Of<O::YoutubeResolved>) {
  return tagged("youtube-resolved",
                field("request", &O::YoutubeResolved::request),
                field("url", &O::YoutubeResolved::url, kNull),
                field("originalLanguage", &O::YoutubeResolved::original_language, kOmit));
}

// One key per state row of the watched properties, in their order; then
// the player.
constexpr auto layout(Of<O::PlayerState>) {
  const auto keys = std::apply([](const auto&... rows) { return std::tuple{field(rows.key, rows.member, kOmit)...}; },
                               player_state_rows::kStateRows);
  return std::apply(
      [](const auto&... fields) {
        return tagged("player-state", fields..., field("external", &O::PlayerState::external, kTrueOnly));
      },
      keys);
}

constexpr auto layout(Of<O::PlayerTracks>) {
  return tagged("player-tracks",
                field("tracks", &O::PlayerTracks::tracks),
                field("external", &O::PlayerTracks::external, kTrueOnly));
}

constexpr auto layout(Of<O::PlayerChapters>) {
  return tagged("player-chapters",
                field("chapters", &O::PlayerChapters::chapters),
                field("external", &O::PlayerChapters::external, kTrueOnly));
}

constexpr auto layout(Of<O::PlayerSubtitleLines>) {
  return tagged("player-subtitle-lines",
                field("track", &O::PlayerSubtitleLines::track),
                field("lines", &O::PlayerSubtitleLines::lines));
}

constexpr auto layout(Of<O::PlayerSubtitleIndex>) {
  return tagged("player-subtitle-index",
                field("tracks", &O::PlayerSubtitleIndex::tracks, kNull));
}

constexpr auto layout(Of<O::PlayerThumbnail>) {
  return tagged("player-thumbnail",
                field("url", &O::PlayerThumbnail::url),
                field("positionMs", &O::PlayerThumbnail::position_ms, kOmit),
                field("src", &O::PlayerThumbnail::src, kNull));
}

constexpr auto layout(Of<O::PlayerEvent>) {
  return tagged("player-event",
                field("name", &O::PlayerEvent::name),
                field("external", &O::PlayerEvent::external, kTrueOnly));
}

constexpr auto layout(Of<O::VideoColour>) {
  return tagged("video-colour",
                field("gamma", &O::VideoColour::gamma, kNull),
                field("primaries", &O::VideoColour::primaries, kNull));
}

constexpr auto layout(Of<O::VideoAspect>) {
  return tagged("video-aspect", field("aspect", &O::VideoAspect::aspect, kNull));
}

constexpr auto layout(Of<O::PlayerEnded>) {
  return tagged("player-ended",
                field("reason", &O::PlayerEnded::reason),
                message("error", &O::PlayerEnded::error, kNull),
                field("status", &O::PlayerEnded::status, kOmit),
                message("cause", &O::PlayerEnded::cause, kOmit),
                field("external", &O::PlayerEnded::external, kTrueOnly));
}

constexpr auto layout(Of<O::ExternalPlayers>) {
  return tagged("external-players", field("players", &O::ExternalPlayers::players));
}

constexpr auto layout(Of<O::ExternalEnded>) {
  return tagged("external-ended", message("error", &O::ExternalEnded::error, kNull));
}

constexpr auto layout(Of<O::Fullscreen>) {
  return tagged("fullscreen", field("value", &O::Fullscreen::value));
}

constexpr auto layout(Of<O::Pip>) { return tagged("pip", field("value", &O::Pip::value)); }

constexpr auto layout(Of<O::PlayerFrame>) {
  return tagged("player-frame",
                field("event", &O::PlayerFrame::event),
                field("x", &O::PlayerFrame::x, kOmit),
                field("y", &O::PlayerFrame::y, kOmit));
}

constexpr auto layout(Of<O::WindowState>) {
  return tagged("window-state", field("maximized", &O::WindowState::maximized));
}

constexpr auto layout(Of<O::AppInfo>) {
  return tagged("app-info",
                field("app", &O::AppInfo::app),
                field("platform", &O::AppInfo::platform),
                field("mpv", &O::AppInfo::mpv, kNull),
                field("ffmpeg", &O::AppInfo::ffmpeg, kNull),
                field("ac3Encoder", &O::AppInfo::ac3_encoder),
                field("superResolution", &O::AppInfo::super_resolution));
}

constexpr auto layout(Of<O::VideoOutput>) {
  return tagged("video-output",
                field("outputs", &O::VideoOutput::outputs),
                field("running", &O::VideoOutput::running),
                field("chosen", &O::VideoOutput::chosen));
}

constexpr auto layout(Of<O::AudioDevices>) {
  return tagged("audio-devices", field("devices", &O::AudioDevices::devices));
}

constexpr auto layout(Of<O::Diagnostics>) {
  return tagged("diagnostics", message("text", &O::Diagnostics::text));
}

constexpr auto layout(Of<O::Licenses>) {
  return tagged("licenses",
                field("texts", &O::Licenses::texts),
                field("libraries", &O::Licenses::libraries));
}

constexpr auto layout(Of<O::UpdateState>) {
  return tagged("update-state",
                field("state", &O::UpdateState::state),
                field("channel", &O::UpdateState::channel, kNull),
                field("version", &O::UpdateState::version, kNull),
                message("error", &O::UpdateState::error, kNull));
}

constexpr auto layout(Of<O::DiscordStatus>) {
  return tagged("discord-status",
                field("state", &O::DiscordStatus::state),
                message("message", &O::DiscordStatus::message, kNull));
}

constexpr auto layout(Of<O::Link>) { return tagged("link", field("url", &O::Link::url)); }

constexpr auto layout(Of<O::MediaKey>) {
  return tagged("media-key", field("key", &O::MediaKey::key));
}

constexpr auto layout(Of<O::Error>) {
  return tagged("error", message("message", &O::Error::message));
}

constexpr auto layout(Of<O::DownloadState>) {
  return tagged("download-state",
                field("folder", &O::DownloadState::folder),
                field("jobs", &O::DownloadState::jobs));
}

constexpr auto layout(Of<O::DownloadProgress>) {
  return tagged("download-progress",
                field("id", &O::DownloadProgress::id),
                field("bytes", &O::DownloadProgress::bytes),
                field("total", &O::DownloadProgress::total, kNull),
                field("speed", &O::DownloadProgress::speed));
}

}  // namespace palomerine::core::bridge::outbound_rows
