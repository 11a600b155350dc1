// records_app.h: the records of the page's application requests: the now-
// playing `Item`, the chat-client `Presence`, the page's `LogLevel` and (from
// update_channel.h) the `UpdateChannel`. Read by the bridge; consumed by the
// now-playing integrations, the log and the updates service. Plain values; any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/result.h"
#include "core/src/bridge/update_channel.h"

namespace palomerine::base {
struct JsonValue;
}

namespace palomerine::core::bridge {

inline std::span<const std::string_view> json_enum_names(UpdateChannel) { return kUpdateChannelNames; }

// The level of a "log" request.
enum class LogLevel { Info, Warn };
constexpr std::array<std::string_view, 2> kLogLevelNames = {"info", "warn"};
inline std::span<const std::string_view> json_enum_names(LogLevel) { return kLogLevelNames; }

// What the page is playing.
struct Item {
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> imdb;     // film-database id
  std::optional<std::string> artwork;  // address of a picture
  bool previous = false;
  bool next = false;
  bool discord = false;  // drives the chat-client presence

  bool operator==(const Item&) const = default;
};

// The chat-client presence the page asks for.
struct Presence {
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> imdb;
  std::int64_t position = 0;               // milliseconds
  std::optional<std::int64_t> duration;    // milliseconds; none when unknown
  bool paused = false;
  bool browsing = false;

  bool operator==(const Presence&) const = default;
};

// Readers for base/src/json_decode.h.
base::Failure decode_json_value(const base::JsonValue& value, Item& out);
base::Failure decode_json_value(const base::JsonValue& value, Presence& out);

}  // namespace palomerine::core::bridge
