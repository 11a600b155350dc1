// request_thread.h: the body of "mpv-requests". It takes the queued
// `PlayerRequest`s one at a time, in queue order, each libmpv call finished
// before the next request is taken, until the channel is closed (the player's
// release drops the only sender) and empty. Failures are logged as warnings
// and sent to the page as "error" events; the sender never hears of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/json_value.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/embedded/player_request.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/player/player_log.h"

namespace palomerine::core::embedded {

// The page's event for one re-read property both players watch; nothing
// when it gives none.
using PropertyTranslation =
    std::function<std::optional<bridge::Outbound>(std::string_view name, const base::JsonValue& value)>;

struct RequestThreadStart {
  RequestReceiver receiver;
  mpv::SharedMpvApi api;
  bridge::EventSink sink;
  PropertyTranslation translate;  // used by Sync; empty: Sync sends nothing
};

// Runs the requests until the channel is closed and drained, then releases
// what it was given.
void run_mpv_requests(RequestThreadStart start);

}  // namespace palomerine::core::embedded
