// inbound_bodies.h: the readers of the requests' own keys, one per request
// that has keys, for the request table (inbound_read.cpp). Each takes the whole
// request object; "type" and the keys it does not know are skipped. Defined by
// family: inbound_playback.cpp, inbound_style.cpp, inbound_settings.cpp,
// inbound_window.cpp and inbound_app.cpp.
#pragma once

#include "base/src/json_decode.h"
#include "base/src/json_value.h"
#include "base/src/result.h"
#include "core/src/bridge/inbound.h"

namespace palomerine::core::bridge {

using base::Failure;
using base::JsonValue;

// The words of the field tables in the inbound_*.cpp files.
using base::json_field;
using base::json_flatten;
using base::JsonField;
// Declares one overload of decode_json_value per request with keys and gives the field tables
// their short vocabulary. The caller picks a reader by the type of the request it passes as `out`,
// and the reader fills that object and returns a Failure, empty on success. Requests without keys,
// such as Inbound::Restart, have no overload, as there is nothing to read beyond the tag. A
// declaration here needs a definition with exactly the same parameter types, or the program
// compiles and then fails to link.
inline constexpr auto kRequired = base::JsonPresence::Required;
// In the tables for application requests this word goes with std::optional members, where an empty
// optional records that the key was not given.
inline constexpr auto kOptional = base::JsonPresence::Optional;
// For keys that may be missing while the member keeps a plain value, such as "paused" in the
// Presence record.
inline constexpr auto kDefault = base::JsonPresence::Default;

// The request types live in the nested namespace requests, and argument-dependent lookup on them
// does not search bridge. A caller therefore has to see these declarations by ordinary lookup,
// from inside bridge or by a qualified name.
Failure decode_json_value(const JsonValue& value, Inbound::PlayerLoad& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerStop& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerUnqueue& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerSet& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerSeek& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerSubtitleAdd& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerStyle& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerStatsOverlay& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerSubtitleLines& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerThumbnail& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerSync& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerSettings& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerKey& out);
Failure decode_json_value(const JsonValue& value, Inbound::YoutubeResolve& out);
Failure decode_json_value(const JsonValue& value, Inbound::SubtitleFile& out);
Failure decode_json_value(const JsonValue& value, Inbound::ExternalChoose& out);
Failure decode_json_value(const JsonValue& value, Inbound::ExternalOpen& out);
Failure decode_json_value(const JsonValue& value, Inbound::Fullscreen& out);
Failure decode_json_value(const JsonValue& value, Inbound::Pip& out);
Failure decode_json_value(const JsonValue& value, Inbound::PlayerFrame& out);
Failure decode_json_value(const JsonValue& value, Inbound::WindowResize& out);
Failure decode_json_value(const JsonValue& value, Inbound::WindowButtons& out);
Failure decode_json_value(const JsonValue& value, Inbound::VideoOutput& out);
Failure decode_json_value(const JsonValue& value, Inbound::Diagnostics& out);
Failure decode_json_value(const JsonValue& value, Inbound::UpdateCheck& out);
Failure decode_json_value(const JsonValue& value, Inbound::WebError& out);
Failure decode_json_value(const JsonValue& value, Inbound::Log& out);
// Takes the request, not the record of the same name. The record bridge::Presence has its own
// overload, which expects "title" and "position" at the top level instead of a "presence" key.
Failure decode_json_value(const JsonValue& value, Inbound::Presence& out);
Failure decode_json_value(const JsonValue& value, Inbound::NowPlaying& out);
// Reads the outer object with its "jobs" key; the readers of the jobs themselves are in
// inbound_downloads.cpp.
Failure decode_json_value(const JsonValue& value, Inbound::DownloadAdd& out);
Failure decode_json_value(const JsonValue& value, Inbound::DownloadControl& out);
Failure decode_json_value(const JsonValue& value, Inbound::DownloadRemove& out);
Failure decode_json_value(const JsonValue& value, Inbound::DownloadOpen& out);
Failure decode_json_value(const JsonValue& value, Inbound::DownloadConfig& out);

}  // namespace palomerine::core::bridge
