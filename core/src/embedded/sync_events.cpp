// sync_events.cpp: Sync's translation of re-read properties.
#include "core/src/embedded/sync_events.h"

#include "core/src/player/player_state.h"

namespace palomerine::core::embedded {

std::optional<bridge::Outbound> sync_property_event(std::string_view name, const base::JsonValue& value) {
  return player::apply_mpv_property(name, value, player::kEmbeddedPlayer);
}

}  // namespace palomerine::core::embedded
