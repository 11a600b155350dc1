// inbound_app.h: the page's application requests: the app's facts and
// folders, diagnostics, licences, updates, the log, the chat-client presence
// and the now-playing item. Listed in `Inbound` (inbound.h), which reads them
// by their rows (inbound_rows.h); their bodies are in records_app.h. Plain
// values; any thread.
#pragma once

#include <optional>
#include <string>

#include "core/src/bridge/inbound_rows.h"
#include "core/src/bridge/records_app.h"

namespace palomerine::core::bridge {

// The requests, each named in `Inbound` as Inbound::<name>.
namespace requests {

// Gives each request a value type that also describes its own JSON form. The friend json_rows
// returns the request's tag with one row per key, and a request without keys passes the tag alone.
// Being a friend defined in the class, it is found only through the type inside its JsonOf
// argument, so the rows can be had without a request object. The defaulted equality is needed too:
// Inbound compares its variant with ==, which requires == of every alternative.
struct AppInfo {
  bool operator==(const AppInfo&) const = default;
  friend constexpr auto json_rows(base::JsonOf<AppInfo>) { return request_rows<AppInfo>("app-info"); }
};

// {"type":"video-output","output":"x"} gives output "x"; without the "output" key the member stays
// empty, which differs from an empty string.
struct VideoOutput {
  std::optional<std::string> output;
  bool operator==(const VideoOutput&) const = default;
  friend constexpr auto json_rows(base::JsonOf<VideoOutput>) {
    return request_rows<VideoOutput>("video-output", json_field<&VideoOutput::output>("output", kOptional));
  }
};

// With no members, any two Restart values are equal. Inside Inbound, it is the variant's index
// that sets one apart from another request without keys.
struct Restart {
  bool operator==(const Restart&) const = default;
  friend constexpr auto json_rows(base::JsonOf<Restart>) { return request_rows<Restart>("restart"); }
};

struct OpenMpvConfig {
  bool operator==(const OpenMpvConfig&) const = default;
  friend constexpr auto json_rows(base::JsonOf<OpenMpvConfig>) {
    // The tag is written out, not derived from the type name, so renaming the struct leaves the
    // page's message as it is, while editing this text changes what the page must send.
    return request_rows<OpenMpvConfig>("open-mpv-config");
  }
};

struct OpenLogs {
  bool operator==(const OpenLogs&) const = default;
  friend constexpr auto json_rows(base::JsonOf<OpenLogs>) { return request_rows<OpenLogs>("open-logs"); }
};

// The two texts are independent: either, both or neither may be present, and a missing one does
// not fail the request.
struct Diagnostics {
  std::optional<std::string> web;
  std::optional<std::string> server;
  bool operator==(const Diagnostics&) const = default;
  friend constexpr auto json_rows(base::JsonOf<Diagnostics>) {
    return request_rows<Diagnostics>("diagnostics", json_field<&Diagnostics::web>("web", kOptional),
                                     json_field<&Diagnostics::server>("server", kOptional));
  }
};

struct Licenses {
  bool operator==(const Licenses&) const = default;
  friend constexpr auto json_rows(base::JsonOf<Licenses>) { return request_rows<Licenses>("licenses"); }
};

struct UpdateCheck {
  // None is distinct from every UpdateChannel value, so a handler can tell that the page named no
  // channel.
  std::optional<UpdateChannel> channel;
  bool operator==(const UpdateCheck&) const = default;
  friend constexpr auto json_rows(base::JsonOf<UpdateCheck>) {
    return request_rows<UpdateCheck>("update-check", json_field<&UpdateCheck::channel>("channel", kOptional));
  }
};

struct UpdateApply {
  bool operator==(const UpdateApply&) const = default;
  friend constexpr auto json_rows(base::JsonOf<UpdateApply>) { return request_rows<UpdateApply>("update-apply"); }
};

struct WebError {
  std::string message;
  bool operator==(const WebError&) const = default;
  friend constexpr auto json_rows(base::JsonOf<WebError>) {
    return request_rows<WebError>("web-error", json_field<&WebError::message>("message", kRequired));
  }
};

struct Log {
  // The initial value keeps a Log built in code from holding an indeterminate level. It is no
  // fallback for the page, since the row marks "level" as required.
  LogLevel level = LogLevel::Info;
  std::string message;
  bool operator==(const Log&) const = default;
  friend constexpr auto json_rows(base::JsonOf<Log>) {
    return request_rows<Log>("log", json_field<&Log::level>("level", kRequired),
                             json_field<&Log::message>("message", kRequired));
  }
};

struct Presence {
  // The bridge:: prefix is needed: inside this struct plain Presence names the struct itself,
  // which is still incomplete here and is not the record.
  std::optional<bridge::Presence> presence;  // none clears the presence
  bool operator==(const Presence&) const = default;
  friend constexpr auto json_rows(base::JsonOf<Presence>) {
    return request_rows<Presence>("presence", json_field<&Presence::presence>("presence", kOptional));
  }
};

struct DiscordCheck {
  bool operator==(const DiscordCheck&) const = default;
  friend constexpr auto json_rows(base::JsonOf<DiscordCheck>) { return request_rows<DiscordCheck>("discord-check"); }
};

struct NowPlaying {
  // The item's own keys are not listed in this struct's rows; they belong to Item, so a new item
  // key needs no change here.
  std::optional<Item> item;  // none: nothing plays
  bool operator==(const NowPlaying&) const = default;
  friend constexpr auto json_rows(base::JsonOf<NowPlaying>) {
    return request_rows<NowPlaying>("now-playing", json_field<&NowPlaying::item>("item", kOptional));
  }
};

// The arrival of this request is its whole message; there is no key to read.
struct LinksReady {
  bool operator==(const LinksReady&) const = default;
  friend constexpr auto json_rows(base::JsonOf<LinksReady>) { return request_rows<LinksReady>("links-ready"); }
};

}  // namespace requests

}  // namespace palomerine::core::bridge
