// inbound_playback.cpp: the keys of the playback requests ("player-load" to
// "player-subtitle-lines") and of the records they carry flat, `LoadOptions`
// and `PlayerChanges`. Each table lists the keys in declaration order, the
// order in which missing keys are reported.
#include "base/src/json_decode.h"
#include "core/src/bridge/inbound_bodies.h"

namespace palomerine::core::bridge {
namespace {

// Only "url" must be present: {"url":"a.mkv"} is a complete record, and the other seven keys fall
// back to their defaults. "type" and "external" are not listed although they stand in the same
// object, because PlayerLoad lays this record flat over the whole request.
constexpr JsonField<LoadOptions> kLoadOptions[] = {
    json_field<&LoadOptions::url>("url", kRequired),
    json_field<&LoadOptions::headers>("headers", kDefault),
    json_field<&LoadOptions::start_ms>("startMs", kDefault),
    json_field<&LoadOptions::append>("append", kDefault),
    json_field<&LoadOptions::live>("live", kDefault),
    json_field<&LoadOptions::audio_languages>("audioLanguages", kDefault),
    json_field<&LoadOptions::subtitle_languages>("subtitleLanguages", kDefault),
    json_field<&LoadOptions::subtitle_mode>("subtitleMode", kDefault),
};

// Each key is optional so that an absent one can be told from a given one: {"volume":50} carries a
// volume and leaves the other seven members empty. A record with none of the keys is valid too and
// carries no change.
constexpr JsonField<PlayerChanges> kPlayerChanges[] = {
    json_field<&PlayerChanges::paused>("paused", kOptional),
    json_field<&PlayerChanges::volume>("volume", kOptional),
    json_field<&PlayerChanges::muted>("muted", kOptional),
    json_field<&PlayerChanges::speed>("speed", kOptional),
    json_field<&PlayerChanges::audio>("audio", kOptional),
    json_field<&PlayerChanges::subtitle>("subtitle", kOptional),
    json_field<&PlayerChanges::subtitle_delay_ms>("subtitleDelayMs", kOptional),
    json_field<&PlayerChanges::fullscreen>("fullscreen", kOptional),
};

// "external" is read in the first pass, the flat record from the same object
// after it, so a fault of "external" is met first.
constexpr JsonField<Inbound::PlayerLoad> kPlayerLoad[] = {
    json_field<&Inbound::PlayerLoad::external>("external", kDefault),
    json_flatten<&Inbound::PlayerLoad::options>(),
};

// Same order as in PlayerLoad: with {"external":"yes","volume":"loud"} the fault of "external" is
// reported, and the flat record is not reached.
constexpr JsonField<Inbound::PlayerSet> kPlayerSet[] = {
    json_field<&Inbound::PlayerSet::external>("external", kDefault),
    json_flatten<&Inbound::PlayerSet::changes>(),
};

// A bare {"type":"player-stop"} is enough: without "external" the flag stays false, which means
// the embedded player. "type" has no row in these tables, since read_inbound matches it before a
// request's own keys are read.
constexpr JsonField<Inbound::PlayerStop> kPlayerStop[] = {
    json_field<&Inbound::PlayerStop::external>("external", kDefault),
};

// As with PlayerStop, leaving out "external" addresses the embedded player.
constexpr JsonField<Inbound::PlayerUnqueue> kPlayerUnqueue[] = {
    json_field<&Inbound::PlayerUnqueue::external>("external", kDefault),
};

// The position has no default, so a seek without "positionMs" is refused instead of jumping to 0,
// the member's initial value.
constexpr JsonField<Inbound::PlayerSeek> kPlayerSeek[] = {
    json_field<&Inbound::PlayerSeek::position_ms>("positionMs", kRequired),
    json_field<&Inbound::PlayerSeek::external>("external", kDefault),
};

// The three texts are all required; if all are missing, "url" is the one reported because it
// stands first. "replace" is optional because its absence has a meaning: no track is removed
// before the new one is added.
constexpr JsonField<Inbound::PlayerSubtitleAdd> kPlayerSubtitleAdd[] = {
    json_field<&Inbound::PlayerSubtitleAdd::url>("url", kRequired),
    json_field<&Inbound::PlayerSubtitleAdd::title>("title", kRequired),
    json_field<&Inbound::PlayerSubtitleAdd::language>("language", kRequired),
    json_field<&Inbound::PlayerSubtitleAdd::replace>("replace", kOptional),
    json_field<&Inbound::PlayerSubtitleAdd::external>("external", kDefault),
};

// A missing "page" is a command and not a fault: it leaves the member empty, which hides the
// overlay.
constexpr JsonField<Inbound::PlayerStatsOverlay> kPlayerStatsOverlay[] = {
    json_field<&Inbound::PlayerStatsOverlay::page>("page", kOptional),
    json_field<&Inbound::PlayerStatsOverlay::external>("external", kDefault),
};

// No "external": these lines always come from the embedded player.
constexpr JsonField<Inbound::PlayerSubtitleLines> kPlayerSubtitleLines[] = {
    json_field<&Inbound::PlayerSubtitleLines::track>("track", kOptional),
};

}  // namespace

// Reads the record from whatever object it is given, so it works both on an object of its own and
// on a whole request whose other keys are not in the table.
Failure decode_json_value(const JsonValue& value, LoadOptions& out) {
  return base::decode_json_record(value, out, {"struct LoadOptions", kLoadOptions});
}

// Reads null as "no track" and a string as the id of a track: null gives Off with an empty id, "2"
// gives Track with id "2". The number 2 is refused, since ids are text here. On failure `out`
// keeps its former value. The id is only copied, not checked against existing tracks.
Failure decode_json_value(const JsonValue& value, TrackChoice& out) {
  if (value.is_null()) {
    out = TrackChoice{TrackChoice::Kind::Off, {}};
    return {};
  }
  // Null when the value is not a string, so it must be tested before the id is read.
  const std::string* id = value.as_string();
  if (!id) return base::json_invalid_type(value, "a string");
  out = TrackChoice{TrackChoice::Kind::Track, *id};
  return {};
}

// With no required key in the table, a failure can't come from a missing key, only from a value of
// the wrong kind.
Failure decode_json_value(const JsonValue& value, PlayerChanges& out) {
  return base::decode_json_record(value, out, {"struct PlayerChanges", kPlayerChanges});
}

// Reads a header map apart from a request and returns it by value. On failure the map, perhaps
// partly filled, is dropped and only the error text reaches the caller.
base::Result<HeaderMap, std::string> deserialize_header_map(const JsonValue& value) {
  HeaderMap headers;
  if (Failure failure = base::decode_json(value, headers)) return base::unexpected(std::move(*failure));
  return headers;
}

// Two passes over one object: first "external", then the LoadOptions keys. A request with a bad
// "external" and no "url" therefore reports "external".
Failure decode_json_value(const JsonValue& value, Inbound::PlayerLoad& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerLoad", kPlayerLoad});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerStop& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerStop", kPlayerStop});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerUnqueue& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerUnqueue", kPlayerUnqueue});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerSet& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerSet", kPlayerSet});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerSeek& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerSeek", kPlayerSeek});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerSubtitleAdd& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerSubtitleAdd", kPlayerSubtitleAdd});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerStatsOverlay& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerStatsOverlay", kPlayerStatsOverlay});
}

// An empty `track` after a successful read is a valid request to stop the reports, so callers must
// not take it for a failed read.
Failure decode_json_value(const JsonValue& value, Inbound::PlayerSubtitleLines& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerSubtitleLines", kPlayerSubtitleLines});
}

}  // namespace palomerine::core::bridge
