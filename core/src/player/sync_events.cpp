// sync_events.cpp: Sync's translation of re-read properties.
#include "core/src/player/sync_events.h"

namespace palomerine::core::player {

std::optional<bridge::Outbound> sync_property_event(std::string_view, const base::JsonValue&) {
  // The state translation of observed properties comes with the event
  // handling; its embedded form (external false) is what belongs here.
  return std::nullopt;
}

}  // namespace palomerine::core::player
