// property_throttle.cpp: the rate limit of the throttled properties.
#include "core/src/player/property_throttle.h"

#include <string_view>

#include "core/src/player/watched_rows.h"

namespace palomerine::core::player {
namespace {

bool is_throttled(std::string_view name) {
  for (const WatchedProperty& row : throttled_properties()) {
    if (row.name == name) return true;
  }
  return false;
}

// Passed less than the interval ago. A time before the last pass (which a
// steady clock never gives) counts as too early as well.
bool too_early(const PropertyThrottle& throttle, std::string_view name, ThrottleClock::time_point now) {
  const auto last = throttle.last_passed.find(name);
  return last != throttle.last_passed.end() && now - last->second < kThrottleInterval;
}

}  // namespace

std::optional<PropertyValue> throttle_property(PropertyThrottle& throttle, std::string name, base::JsonValue value,
                                                  ThrottleClock::time_point now) {
  // Nothing is kept of other names: a player may report any number of them.
  if (!is_throttled(name)) return PropertyValue{std::move(name), std::move(value)};
  if (too_early(throttle, name, now)) {
    throttle.pending.insert_or_assign(std::move(name), std::move(value));
    return std::nullopt;
  }
  if (const auto held = throttle.pending.find(name); held != throttle.pending.end()) throttle.pending.erase(held);
  throttle.last_passed.insert_or_assign(name, now);
  return PropertyValue{std::move(name), std::move(value)};
}

std::vector<PropertyValue> flush_throttled(PropertyThrottle& throttle, ThrottleClock::time_point now) {
  std::vector<PropertyValue> due;
  for (auto held = throttle.pending.begin(); held != throttle.pending.end();) {
    if (too_early(throttle, held->first, now)) {
      ++held;
      continue;
    }
    throttle.last_passed.insert_or_assign(held->first, now);
    due.emplace_back(held->first, std::move(held->second));
    held = throttle.pending.erase(held);
  }
  return due;
}

std::chrono::milliseconds loop_wait(const PropertyThrottle& throttle) {
  return throttle.pending.empty() ? kIdleWait : kThrottleInterval;
}

}  // namespace palomerine::core::player
