// outbound_now_playing.h: the events of the now-playing integrations: a key
// of the desktop media controls (`MediaKey`, which the media controls also
// take as it is) and the chat client's status. Listed in `Outbound`
// (outbound.h); written by their rows (outbound_rows.h). Plain records; any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/src/bridge/outbound_rows.h"

namespace palomerine::base {
class JsonWriter;
}

namespace palomerine::core::bridge {

// A key of the desktop media controls, written as its key's record, whose
// "action" comes first: {"action":"seek","position":0}.
struct MediaKey {
  template <class K, auto... Members>
  static constexpr auto key_rows(std::string_view action, base::JsonRow<Members>... rows) {
    return base::json_out_table<K>({"action", action}, base::JsonLatest::Each, rows...);
  }

  struct Play {
    friend constexpr auto json_rows(base::JsonOf<Play>) { return key_rows<Play>("play"); }
  };
  struct Pause {
    friend constexpr auto json_rows(base::JsonOf<Pause>) { return key_rows<Pause>("pause"); }
  };
  struct Toggle {
    friend constexpr auto json_rows(base::JsonOf<Toggle>) { return key_rows<Toggle>("toggle"); }
  };
  struct Stop {
    friend constexpr auto json_rows(base::JsonOf<Stop>) { return key_rows<Stop>("stop"); }
  };
  struct Next {
    friend constexpr auto json_rows(base::JsonOf<Next>) { return key_rows<Next>("next"); }
  };
  struct Previous {
    friend constexpr auto json_rows(base::JsonOf<Previous>) { return key_rows<Previous>("previous"); }
  };
  struct Seek {
    std::int64_t position_ms = 0;  // from the start
    friend constexpr auto json_rows(base::JsonOf<Seek>) {
      return key_rows<Seek>("seek", json_out<&Seek::position_ms>("position"));
    }
  };
  struct Skip {
    std::int64_t offset_ms = 0;  // signed distance
    friend constexpr auto json_rows(base::JsonOf<Skip>) {
      return key_rows<Skip>("skip", json_out<&Skip::offset_ms>("offset"));
    }
  };
  using Value = std::variant<Play, Pause, Toggle, Stop, Next, Previous, Seek, Skip>;
  using JsonWrittenAs = Value;  // by encode_json below

  template <class Key>
  MediaKey(Key key) : value(std::move(key)) {}

  Value value;
};

// The record of the key that `key` holds (outbound_json.cpp).
void encode_json(base::JsonWriter& w, const MediaKey& key);

// The events, each named in `Outbound` as Outbound::<name>.
namespace events {

struct MediaKey {
  bridge::MediaKey key;
  friend constexpr auto json_rows(base::JsonOf<MediaKey>) {
    return event_rows<MediaKey>("media-key", json_out<&MediaKey::key>("key"));
  }
};

struct DiscordStatus {
  std::string state{};  // "connected", "not-found", "failed", "refused"
  std::optional<std::string> message{};
  friend constexpr auto json_rows(base::JsonOf<DiscordStatus>) {
    return event_rows<DiscordStatus>("discord-status", json_out<&DiscordStatus::state>("state", kData),
                                     json_out<&DiscordStatus::message>("message", kAlways, kMessage));
  }
};

}  // namespace events

}  // namespace palomerine::core::bridge
