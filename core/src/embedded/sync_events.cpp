// sync_events.cpp: Sync's translation of re-read properties.
#include "core/src/embedded/sync_events.h"

#include "core/src/player/player_state.h"

namespace palomerine::core::player {

std::optional<bridge::Outbound> sync_property_event(std::string_view name, const base::JsonValue& value) {
  return apply_mpv_property(name, value, kEmbeddedPlayer);
}

}  // namespace palomerine::core::player
