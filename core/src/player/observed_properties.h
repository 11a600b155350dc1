// observed_properties.h: the mpv properties the embedded player watches, with
// the kind each is read in and the reply id that comes back with each change.
// Rows 0 to 15 are the core state: their id is their position, Sync re-reads
// them in this order and the external mpv player watches the same ones.
// Constant tables; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/src/mpv/mpv_client.h"

namespace palomerine::core::player {

struct ObservedProperty {
  std::uint64_t id;
  std::string_view name;
  mpv::PropertyKind kind;
};

// The row of the secondary subtitle's text. Its name is the one to watch on a
// libmpv with ".../ass-full"; on another the plain text is watched instead
// (secondary_text_property), under the same reply id.
inline constexpr std::uint64_t kSecondaryTextReplyId = 1001;

// All 23 rows, in the order they are registered.
std::span<const ObservedProperty> observed_properties();

// The first 16 rows, "time-pos" to "fullscreen".
std::span<const ObservedProperty> core_observed_properties();

}  // namespace palomerine::core::player
