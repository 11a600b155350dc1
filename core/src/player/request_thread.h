// request_thread.h: the body of "mpv-requests". It takes the queued
// `PlayerRequest`s one at a time, in queue order, each libmpv call finished
// before the next request is taken, until the channel is closed (the player's
// release drops the only sender) and empty. Failures are logged as warnings
// and sent to the page as "error" events; the sender never hears of them.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/json_value.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/player/player_log.h"
#include "core/src/player/player_request.h"

namespace palomerine::core::player {

// The page's event for one re-read core property; nothing when it gives none.
using PropertyTranslation =
    std::function<std::optional<bridge::Outbound>(std::string_view name, const base::JsonValue& value)>;

struct RequestThreadStart {
  RequestReceiver receiver;
  mpv::SharedMpvApi api;
  bridge::EventSink sink;
  PropertyTranslation translate;  // used by Sync; empty: Sync sends nothing
};

// Runs the requests until the channel is closed and drained, then releases
// what it was given. A Command of the five texts "loadfile", url, flag, index
// and options runs as mpv_run_loadfile (the index left at its default).
void run_mpv_requests(RequestThreadStart start);

// The arguments as the failure texts show them: "[" + each argument between
// double quotes (quotes, backslashes and control characters escaped), joined
// by ", " + "]".
std::string command_list_text(std::span<const std::string> args);

// command_list_text with the value of every "http-header-fields" option
// written as "***": it holds the page's request headers, which stay out of
// the log.
std::string command_log_text(std::span<const std::string> args);

}  // namespace palomerine::core::player
