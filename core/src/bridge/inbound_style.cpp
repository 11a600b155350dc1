// inbound_style.cpp: the keys of "player-style": `Style`, read flat from the
// request, and the `SubtitleLook` under its "subtitles" key.
#include "base/src/json_decode.h"
#include "core/src/bridge/inbound_bodies.h"

namespace palomerine::core::bridge {
namespace {

constexpr JsonField<SubtitleLook> kSubtitleLook[] = {
    json_field<&SubtitleLook::scale>("scale", kRequired),
    json_field<&SubtitleLook::bold>("bold", kRequired),
    json_field<&SubtitleLook::color>("color", kRequired),
    json_field<&SubtitleLook::outline_color>("outlineColor", kRequired),
    json_field<&SubtitleLook::outline_size>("outlineSize", kRequired),
    json_field<&SubtitleLook::shadow_size>("shadowSize", kDefault),
    json_field<&SubtitleLook::font>("font", kOptional),
    json_field<&SubtitleLook::back_color>("backColor", kRequired),
    json_field<&SubtitleLook::box>("box", kRequired),
    json_field<&SubtitleLook::override_mode>("override", kRequired),
    json_field<&SubtitleLook::position>("position", kRequired),
};

// "subtitles" is read where it stands, so a fault inside it comes before the
// faults of keys after it.
constexpr JsonField<Style> kStyle[] = {
    json_field<&Style::fit>("fit", kRequired),
    json_field<&Style::subtitles>("subtitles", kRequired),
};

constexpr JsonField<Inbound::PlayerStyle> kPlayerStyle[] = {
    base::json_flatten<&Inbound::PlayerStyle::style>(),
};

}  // namespace

Failure decode_json_value(const JsonValue& value, SubtitleLook& out) {
  return base::decode_json_record(value, out, {"struct SubtitleLook", kSubtitleLook});
}

Failure decode_json_value(const JsonValue& value, Style& out) {
  return base::decode_json_record(value, out, {"struct Style", kStyle});
}

Failure decode_json_value(const JsonValue& value, Inbound::PlayerStyle& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::PlayerStyle", kPlayerStyle});
}

}  // namespace palomerine::core::bridge
