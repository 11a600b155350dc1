// inbound_window.cpp: the keys of the requests for thumbnails, trailers,
// subtitle files, external players and the window, and of `VideoFrame`.
#include "base/src/json_decode.h"
#include "core/src/bridge/inbound_bodies.h"

namespace palomerine::core::bridge {
namespace {

// The rectangle must be complete: {"x":0,"y":0,"width":1280} fails on the missing "height". The
// other six keys only refine it and may be left out.
constexpr JsonField<VideoFrame> kVideoFrame[] = {
    json_field<&VideoFrame::x>("x", kRequired),
    json_field<&VideoFrame::y>("y", kRequired),
    json_field<&VideoFrame::width>("width", kRequired),
    json_field<&VideoFrame::height>("height", kRequired),
    json_field<&VideoFrame::draggable>("draggable", kDefault),
    json_field<&VideoFrame::hidden>("hidden", kDefault),
    json_field<&VideoFrame::animate>("animate", kDefault),
    json_field<&VideoFrame::radius>("radius", kDefault),
    json_field<&VideoFrame::bottom_radius>("bottomRadius", kDefault),
    json_field<&VideoFrame::subtitles>("subtitles", kDefault),
};

// "url" alone makes a valid request. Both times are optional, not defaulted, because 0 is a real
// position in the video and must stay distinct from "not given".
constexpr JsonField<Inbound::PlayerThumbnail> kPlayerThumbnail[] = {
    json_field<&Inbound::PlayerThumbnail::url>("url", kRequired),
    json_field<&Inbound::PlayerThumbnail::headers>("headers", kDefault),
    json_field<&Inbound::PlayerThumbnail::position_ms>("positionMs", kOptional),
    json_field<&Inbound::PlayerThumbnail::showing_ms>("showingMs", kOptional),
};

// Without "external" the request concerns the embedded player.
constexpr JsonField<Inbound::PlayerSync> kPlayerSync[] = {
    json_field<&Inbound::PlayerSync::external>("external", kDefault),
};

constexpr JsonField<Inbound::PlayerKey> kPlayerKey[] = {
    json_field<&Inbound::PlayerKey::key>("key", kRequired),
};

// Both keys are required: without "request" the answer would carry no token for the page to match
// it by. If both are missing, "request" is the one reported.
constexpr JsonField<Inbound::YoutubeResolve> kYoutubeResolve[] = {
    json_field<&Inbound::YoutubeResolve::request>("request", kRequired),
    json_field<&Inbound::YoutubeResolve::id>("id", kRequired),
};

// "data" is taken as plain text here; its base64 is not decoded by this table, so a successful
// read says nothing about the file's content.
constexpr JsonField<Inbound::SubtitleFile> kSubtitleFile[] = {
    json_field<&Inbound::SubtitleFile::name>("name", kRequired),
    json_field<&Inbound::SubtitleFile::data>("data", kRequired),
    json_field<&Inbound::SubtitleFile::external>("external", kDefault),
};

// The player must be named; there is no default choice.
constexpr JsonField<Inbound::ExternalChoose> kExternalChoose[] = {
    json_field<&Inbound::ExternalChoose::player>("player", kRequired),
};

// "player" is needed on each opening, while a missing "title" leaves the member empty and is no
// fault.
constexpr JsonField<Inbound::ExternalOpen> kExternalOpen[] = {
    json_field<&Inbound::ExternalOpen::player>("player", kRequired),
    json_field<&Inbound::ExternalOpen::title>("title", kOptional),
};

// A message without "value" is accepted and leaves the member empty, so the code that handles the
// request has to deal with that case as well as with a given value.
constexpr JsonField<Inbound::Fullscreen> kFullscreen[] = {
    json_field<&Inbound::Fullscreen::value>("value", kOptional),
};

// Follows the same rule as Fullscreen: a missing "value" is a valid request, distinct from one
// that gives a value.
constexpr JsonField<Inbound::Pip> kPip[] = {
    json_field<&Inbound::Pip::value>("value", kOptional),
};

// The frame is a value under its own "frame" key, not laid flat, so its coordinates don't stand
// beside "type". The key may be missing, which leaves the member empty.
constexpr JsonField<Inbound::PlayerFrame> kPlayerFrame[] = {
    json_field<&Inbound::PlayerFrame::frame>("frame", kOptional),
};

// Required, since a resize has no meaning without the edge it starts from.
constexpr JsonField<Inbound::WindowResize> kWindowResize[] = {
    json_field<&Inbound::WindowResize::edge>("edge", kRequired),
};

// Required, so the page has to state the visibility each time; a bare message is refused and not
// read as "hide".
constexpr JsonField<Inbound::WindowButtons> kWindowButtons[] = {
    json_field<&Inbound::WindowButtons::visible>("visible", kRequired),
};

}  // namespace

// The table applies to the frame's own object. Its required keys are demanded only when a frame is
// given, so a PlayerFrame without "frame" doesn't fail for want of "x".
Failure decode_json_value(const JsonValue& value, VideoFrame& out) {
  return base::decode_json_record(value, out, {"struct VideoFrame", kVideoFrame});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerThumbnail& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerThumbnail", kPlayerThumbnail});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerSync& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerSync", kPlayerSync});
}

// Checks that "key" is there and has the right type; whether it is a key name the player knows is
// not tested here.
Failure decode_json_value(const JsonValue& value, Inbound::PlayerKey& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerKey", kPlayerKey});
}

Failure decode_json_value(const JsonValue& value, Inbound::YoutubeResolve& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::YoutubeResolve", kYoutubeResolve});
}

Failure decode_json_value(const JsonValue& value, Inbound::SubtitleFile& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::SubtitleFile", kSubtitleFile});
}

Failure decode_json_value(const JsonValue& value, Inbound::ExternalChoose& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::ExternalChoose", kExternalChoose});
}

Failure decode_json_value(const JsonValue& value, Inbound::ExternalOpen& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::ExternalOpen", kExternalOpen});
}

Failure decode_json_value(const JsonValue& value, Inbound::Fullscreen& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::Fullscreen", kFullscreen});
}

Failure decode_json_value(const JsonValue& value, Inbound::Pip& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::Pip", kPip});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerFrame& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerFrame", kPlayerFrame});
}

Failure decode_json_value(const JsonValue& value, Inbound::WindowResize& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::WindowResize", kWindowResize});
}

// As with the other readers here, an empty Failure means success, and a filled one holds the error
// text; `out` is to be used only after success.
Failure decode_json_value(const JsonValue& value, Inbound::WindowButtons& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::WindowButtons", kWindowButtons});
}

}  // namespace palomerine::core::bridge
