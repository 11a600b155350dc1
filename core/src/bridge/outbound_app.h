// outbound_app.h: the events of the application: the dispatcher's answers
// (app info, video outputs, diagnostics, the licence list), the update
// checker's state, a deep link and a failure told to the page. Listed in
// `Outbound` (outbound.h); written by their rows (outbound_rows.h). Plain
// records; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/src/log.h"
#include "base/src/utf8.h"
#include "core/src/bridge/outbound_rows.h"
#include "core/src/bridge/update_channel.h"

namespace palomerine::core::bridge {

struct LicenceLibrary {
  std::string name{};
  std::optional<std::string> version{};
  std::optional<std::string> licence{};
  std::optional<std::string> url{};
  std::vector<std::uint64_t> texts{};  // positions in the event's "texts"
  friend constexpr auto json_rows(base::JsonOf<LicenceLibrary>) {
    return record_rows<LicenceLibrary>(
        json_out<&LicenceLibrary::name>("name", kData),
        json_out<&LicenceLibrary::version>("version", kIfSet, kData),
        json_out<&LicenceLibrary::licence>("licence", kIfSet, kData),
        json_out<&LicenceLibrary::url>("url", kIfSet, kData),
        json_out<&LicenceLibrary::texts>("texts"));
  }
};

// The events, each named in `Outbound` as Outbound::<name>.
namespace events {

struct AppInfo {
  std::string app{};
  std::string platform{};
  std::optional<std::string> mpv{};
  std::optional<std::string> ffmpeg{};
  bool ac3_encoder = false;
  bool super_resolution = false;
  friend constexpr auto json_rows(base::JsonOf<AppInfo>) {
    return event_rows<AppInfo>("app-info", json_out<&AppInfo::app>("app", kData),
                               json_out<&AppInfo::platform>("platform", kData),
                               json_out<&AppInfo::mpv>("mpv", kData), json_out<&AppInfo::ffmpeg>("ffmpeg", kData),
                               json_out<&AppInfo::ac3_encoder>("ac3Encoder"),
                               json_out<&AppInfo::super_resolution>("superResolution"));
  }
};

struct VideoOutput {
  std::vector<std::string> outputs{};
  std::string running{};
  std::string chosen{};
  friend constexpr auto json_rows(base::JsonOf<VideoOutput>) {
    return event_rows<VideoOutput>("video-output", json_out<&VideoOutput::outputs>("outputs", kData),
                                   json_out<&VideoOutput::running>("running", kData),
                                   json_out<&VideoOutput::chosen>("chosen", kData));
  }
};

struct Diagnostics {
  // The page's own values and the log's path stand in it as they are; its
  // maker masks the other lines (app/src/main/dispatch_answers.h).
  std::string text{};
  friend constexpr auto json_rows(base::JsonOf<Diagnostics>) {
    return event_rows<Diagnostics>("diagnostics", json_out<&Diagnostics::text>("text", kAlways, kData));
  }
};

struct Licenses {
  std::vector<std::string> texts{};
  std::vector<LicenceLibrary> libraries{};
  friend constexpr auto json_rows(base::JsonOf<Licenses>) {
    return event_rows<Licenses>("licenses", json_out<&Licenses::texts>("texts", kData),
                                json_out<&Licenses::libraries>("libraries"));
  }
};

struct UpdateState {
  std::string state{};  // "checking", "downloading", "current", "ready", "error", "off"
  std::optional<UpdateChannel> channel{};
  std::optional<std::string> version{};
  std::optional<std::string> error{};
  friend constexpr auto json_rows(base::JsonOf<UpdateState>) {
    return event_rows<UpdateState>("update-state", json_out<&UpdateState::state>("state", kData),
                                   json_out<&UpdateState::channel>("channel"),
                                   json_out<&UpdateState::version>("version", kData),
                                   json_out<&UpdateState::error>("error", kAlways, kMessage));
  }
};

struct Link {
  std::string url{};
  friend constexpr auto json_rows(base::JsonOf<Link>) {
    return event_rows<Link>("link", json_out<&Link::url>("url", kData));
  }
};

// A failure told to the page. The text often quotes what the page or a
// peer sent, so it is cut to base::kMaxMessageBytes here, where every
// "error" event is made; the proxies' secret pieces are masked before the
// cut (outbound_json.cpp).
struct Error {
  Error() = default;
  explicit Error(std::string text);
  std::string message{};
  friend constexpr auto json_rows(base::JsonOf<Error>) {
    return event_rows<Error>("error", json_out<&Error::message>("message", kAlways, kMessage));
  }
};

}  // namespace events

}  // namespace palomerine::core::bridge
