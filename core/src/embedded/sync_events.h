// sync_events.h: the page's event for one property both players watch that
// Sync re-read from the embedded player. Pure; runs on "mpv-requests".
#pragma once

#include <optional>
#include <string_view>

#include "base/src/json_value.h"
#include "core/src/bridge/outbound.h"

namespace palomerine::core::embedded {

// The event that re-reports `name` with `value` to the page, or nothing: the
// embedded player's state translation, without the throttle.
std::optional<bridge::Outbound> sync_property_event(std::string_view name, const base::JsonValue& value);

}  // namespace palomerine::core::embedded
