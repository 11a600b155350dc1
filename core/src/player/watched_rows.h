// watched_rows.h: the mpv properties the players watch, as the players
// walk them: the reply id, the name, the kind, the watchers and the pace of
// each row of the watched properties' table (watched_properties.h), in its
// order. Constant tables; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/src/mpv/property_kind.h"
#include "core/src/player/watched_properties.h"

namespace palomerine::core::player {

using Watchers = watched::Watchers;
using Pace = watched::Pace;

struct WatchedProperty {
  std::uint64_t id;
  std::string_view name;
  mpv::PropertyKind kind;
  Watchers watchers;
  Pace pace;
};

// All rows, in the order they are registered.
std::span<const WatchedProperty> watched_properties();

// The rows both players watch, "time-pos" to "fullscreen": what the external
// mpv subscribes to and what Sync reads again.
std::span<const WatchedProperty> watched_by_both();

// The rows marked Throttled: the properties whose changes the page hears at
// most once per throttle interval (property_throttle.h).
std::span<const WatchedProperty> throttled_properties();

namespace detail {
// Declared only: a lookup that reaches it at compile time does not build.
void not_a_watched_property();
}  // namespace detail

// The reply id of the row named `name`, for code that handles a row by its
// id; a name without a row does not build.
consteval std::uint64_t reply_id(std::string_view name) {
  std::optional<std::uint64_t> id;
  watched::for_each_row([&](const auto& row) {
    if (row.name == name) id = row.id;
  });
  if (!id) detail::not_a_watched_property();
  return *id;
}

// The row of the secondary subtitle's text. Its name is the one to watch on a
// libmpv with ".../ass-full"; on another the plain text is watched instead
// (secondary_text_property), under the same reply id.
inline constexpr std::uint64_t kSecondaryTextReplyId = reply_id("secondary-sub-text/ass-full");

}  // namespace palomerine::core::player
