// property_throttle.h: `PropertyThrottle`, the rate limit of the properties
// that change many times a second: the rows of the watch table marked
// Throttled (watched_properties.h), whichever they are. Each passes at most
// once per kThrottleInterval, and the newest value held back is passed by the
// next drain whose time has come, so the page always ends up with the last
// value. Every other property passes at once.
//
// One throttle per event loop, owned by the loop's thread and never shared.
// The time is the caller's, so tests can set it.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/json_value.h"

namespace palomerine::core::player {

using ThrottleClock = std::chrono::steady_clock;

// Four page updates a second per property are enough for a position display
// and a cache bar.
inline constexpr std::chrono::milliseconds kThrottleInterval{250};

using PropertyValue = std::pair<std::string, base::JsonValue>;

// Holds at most one entry per limited property in each map, whatever names
// pass through it.
struct PropertyThrottle {
  // When a value of each limited name was last passed on.
  std::map<std::string, ThrottleClock::time_point, std::less<>> last_passed;
  // The newest value held back per limited name.
  std::map<std::string, base::JsonValue, std::less<>> pending;
};

// The pair to translate now, or nothing when the value of a throttled row
// was held back (it replaces an older held-back value of the name). A value
// that passes drops the name's held-back one.
std::optional<PropertyValue> throttle_property(PropertyThrottle& throttle, std::string name, base::JsonValue value,
                                                  ThrottleClock::time_point now);

// The held-back values whose time has come, in name order; they count as
// passed at `now`.
std::vector<PropertyValue> flush_throttled(PropertyThrottle& throttle, ThrottleClock::time_point now);

// How long the loop that owns `throttle` waits for its next event before it
// drains it: kIdleWait while nothing is held back (each event wakes the loop
// anyway), else one interval, so that a held-back value goes out in time.
inline constexpr std::chrono::milliseconds kIdleWait{1000};
std::chrono::milliseconds loop_wait(const PropertyThrottle& throttle);

}  // namespace palomerine::core::player
