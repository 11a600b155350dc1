// inbound_external.h: the page's requests of the external players: their
// list, the choice of one, the opening of a video in one and its close.
// Listed in `Inbound` (inbound.h), which reads them by their rows
// (inbound_rows.h). Plain values; any thread.
#pragma once

#include <optional>
#include <string>

#include "core/src/bridge/inbound_rows.h"

namespace palomerine::core::bridge {

// The requests, each named in `Inbound` as Inbound::<name>.
namespace requests {

struct ExternalPlayers {
  bool operator==(const ExternalPlayers&) const = default;
  friend constexpr auto json_rows(base::JsonOf<ExternalPlayers>) {
    return request_rows<ExternalPlayers>("external-players");
  }
};

struct ExternalChoose {
  std::string player;
  bool operator==(const ExternalChoose&) const = default;
  friend constexpr auto json_rows(base::JsonOf<ExternalChoose>) {
    return request_rows<ExternalChoose>("external-choose", json_field<&ExternalChoose::player>("player", kRequired));
  }
};

struct ExternalOpen {
  std::string player;
  std::optional<std::string> title;
  bool operator==(const ExternalOpen&) const = default;
  friend constexpr auto json_rows(base::JsonOf<ExternalOpen>) {
    return request_rows<ExternalOpen>("external-open", json_field<&ExternalOpen::player>("player", kRequired),
                                      json_field<&ExternalOpen::title>("title", kOptional));
  }
};

struct ExternalClose {
  bool operator==(const ExternalClose&) const = default;
  friend constexpr auto json_rows(base::JsonOf<ExternalClose>) {
    return request_rows<ExternalClose>("external-close");
  }
};

}  // namespace requests

}  // namespace palomerine::core::bridge
