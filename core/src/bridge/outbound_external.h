// outbound_external.h: the events of the external players, the list the
// page chooses from and the end of a player's run, and the record of one
// player. Listed in `Outbound` (outbound.h); written by their rows
// (outbound_rows.h). Plain records; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/src/bridge/outbound_rows.h"

namespace palomerine::core::bridge {

struct ExternalPlayerInfo {
  std::string id{};
  std::optional<std::string> path{};
  friend constexpr auto json_rows(base::JsonOf<ExternalPlayerInfo>) {
    return record_rows<ExternalPlayerInfo>(json_out<&ExternalPlayerInfo::id>("id", kData),
                                           json_out<&ExternalPlayerInfo::path>("path", kData));
  }
};

// The events, each named in `Outbound` as Outbound::<name>.
namespace events {

struct ExternalPlayers {
  std::vector<ExternalPlayerInfo> players{};
  friend constexpr auto json_rows(base::JsonOf<ExternalPlayers>) {
    return state_event_rows<ExternalPlayers>("external-players", json_out<&ExternalPlayers::players>("players"));
  }
};

struct ExternalEnded {
  std::optional<std::string> error{};
  friend constexpr auto json_rows(base::JsonOf<ExternalEnded>) {
    return event_rows<ExternalEnded>("external-ended", json_out<&ExternalEnded::error>("error", kAlways, kMessage));
  }
};

}  // namespace events

}  // namespace palomerine::core::bridge
