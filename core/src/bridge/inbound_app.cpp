// inbound_app.cpp: the keys of the application, presence, now-playing and
// download requests, and of the records `Item` and `Presence`.
#include "base/src/json_decode.h"
#include "core/src/bridge/inbound_bodies.h"

namespace palomerine::core::bridge {
namespace {

// Fills a typed request or record from a JsonValue that is already parsed. Each reader hands
// decode_json_record a type name and a constexpr table whose rows tie a key to a member and say
// whether the key may be missing; the outcome comes back as a Failure. A request that nests a
// record names it in one row: "now-playing" has a row for its item, and Item has its own table and
// reader here. The tables have static storage, so they outlive the temporary descriptions that the
// readers build around them.
constexpr JsonField<Item> kItem[] = {
    json_field<&Item::title>("title", kRequired),
    json_field<&Item::subtitle>("subtitle", kOptional),
    json_field<&Item::imdb>("imdb", kOptional),
    json_field<&Item::artwork>("artwork", kOptional),
    json_field<&Item::previous>("previous", kDefault),
    json_field<&Item::next>("next", kDefault),
    json_field<&Item::discord>("discord", kDefault),
};

// Rows of the record, not of the request: plain Presence is bridge::Presence here, while
// Inbound::Presence is the request around it, read by kPresenceRequest. An object with only
// "title" and "position" has all the required keys.
constexpr JsonField<Presence> kPresence[] = {
    json_field<&Presence::title>("title", kRequired),
    json_field<&Presence::subtitle>("subtitle", kOptional),
    json_field<&Presence::imdb>("imdb", kOptional),
    json_field<&Presence::position>("position", kRequired),
    json_field<&Presence::duration>("duration", kOptional),
    json_field<&Presence::paused>("paused", kDefault),
    json_field<&Presence::browsing>("browsing", kDefault),
};

// The same key, member and presence word stand in VideoOutput's json_rows in inbound_app.h. Change
// both together; the member pointer is checked by the compiler, the key text is not.
constexpr JsonField<Inbound::VideoOutput> kVideoOutput[] = {
    json_field<&Inbound::VideoOutput::output>("output", kOptional),
};

constexpr JsonField<Inbound::Diagnostics> kDiagnostics[] = {
    json_field<&Inbound::Diagnostics::web>("web", kOptional),
    json_field<&Inbound::Diagnostics::server>("server", kOptional),
};

constexpr JsonField<Inbound::UpdateCheck> kUpdateCheck[] = {
    json_field<&Inbound::UpdateCheck::channel>("channel", kOptional),
};

constexpr JsonField<Inbound::WebError> kWebError[] = {
    json_field<&Inbound::WebError::message>("message", kRequired),
};

constexpr JsonField<Inbound::Log> kLog[] = {
    json_field<&Inbound::Log::level>("level", kRequired),
    json_field<&Inbound::Log::message>("message", kRequired),
};

// One level above kPresence: this table knows only the outer "presence" key, and the title and
// position sit inside its value. The row is optional because a request without a presence is valid
// and means clear it.
constexpr JsonField<Inbound::Presence> kPresenceRequest[] = {
    json_field<&Inbound::Presence::presence>("presence", kOptional),
};

constexpr JsonField<Inbound::NowPlaying> kNowPlaying[] = {
    json_field<&Inbound::NowPlaying::item>("item", kOptional),
};

constexpr JsonField<Inbound::DownloadAdd> kDownloadAdd[] = {
    json_field<&Inbound::DownloadAdd::jobs>("jobs", kRequired),
};

// The action is a plain string to this table, so an unknown word such as "stop" is read like
// "pause" and is left for the dispatcher to refuse.
constexpr JsonField<Inbound::DownloadControl> kDownloadControl[] = {
    json_field<&Inbound::DownloadControl::id>("id", kRequired),
    json_field<&Inbound::DownloadControl::action>("action", kRequired),
};

// Although the member starts as false, "files" is required: {"type":"download-remove","id":"a"}
// lacks a key, so the page has to say outright whether the files go too.
constexpr JsonField<Inbound::DownloadRemove> kDownloadRemove[] = {
    json_field<&Inbound::DownloadRemove::id>("id", kRequired),
    json_field<&Inbound::DownloadRemove::files>("files", kRequired),
};

constexpr JsonField<Inbound::DownloadOpen> kDownloadOpen[] = {
    json_field<&Inbound::DownloadOpen::id>("id", kOptional),
};

// The row sets no range. A value of 9 is stored as 9, and the limit of 1..4 is applied later by
// the service.
constexpr JsonField<Inbound::DownloadConfig> kDownloadConfig[] = {
    json_field<&Inbound::DownloadConfig::concurrent>("concurrent", kRequired),
};

}  // namespace

// An empty Failure means success; one that tests true holds the error text. Records are named
// "struct X" and requests "struct variant Inbound::X", so the name tells the two kinds apart.
Failure decode_json_value(const JsonValue& value, Item& out) {
  return base::decode_json_record(value, out, {"struct Item", kItem});
}

Failure decode_json_value(const JsonValue& value, Presence& out) {
  return base::decode_json_record(value, out, {"struct Presence", kPresence});
}

Failure decode_json_value(const JsonValue& value, Inbound::VideoOutput& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::VideoOutput", kVideoOutput});
}

Failure decode_json_value(const JsonValue& value, Inbound::Diagnostics& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::Diagnostics", kDiagnostics});
}

Failure decode_json_value(const JsonValue& value, Inbound::UpdateCheck& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::UpdateCheck", kUpdateCheck});
}

Failure decode_json_value(const JsonValue& value, Inbound::WebError& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::WebError", kWebError});
}

Failure decode_json_value(const JsonValue& value, Inbound::Log& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::Log", kLog});
}

// Chosen over the reader above for bridge::Presence by the type of `out` alone. Given
// {"type":"presence","presence":{"title":"A","position":5}}, this one takes the whole object and
// the record's rows apply to the inner one.
Failure decode_json_value(const JsonValue& value, Inbound::Presence& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::Presence", kPresenceRequest});
}

Failure decode_json_value(const JsonValue& value, Inbound::NowPlaying& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::NowPlaying", kNowPlaying});
}

Failure decode_json_value(const JsonValue& value, Inbound::DownloadAdd& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::DownloadAdd", kDownloadAdd});
}

Failure decode_json_value(const JsonValue& value, Inbound::DownloadControl& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::DownloadControl", kDownloadControl});
}

Failure decode_json_value(const JsonValue& value, Inbound::DownloadRemove& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::DownloadRemove", kDownloadRemove});
}

Failure decode_json_value(const JsonValue& value, Inbound::DownloadOpen& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::DownloadOpen", kDownloadOpen});
}

Failure decode_json_value(const JsonValue& value, Inbound::DownloadConfig& out) {
  return base::decode_json_record(value, out, {"struct variant Inbound::DownloadConfig", kDownloadConfig});
}

}  // namespace palomerine::core::bridge
