// records_app.h: the records of the page's application requests: the now-
// playing `Item`, the chat-client `Presence`, the page's `LogLevel` and (from
// update_channel.h) the `UpdateChannel`. Read by the bridge; consumed by the
// now-playing integrations, the log and the updates service. Plain values; any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/src/enum_names.h"
#include "core/src/bridge/row_words.h"
#include "core/src/bridge/update_channel.h"

namespace palomerine::core::bridge {

// The level of a "log" request.
enum class LogLevel { Info, Warn };
constexpr auto enum_names(base::EnumOf<LogLevel>) {
  return base::enum_rows<LogLevel>({{LogLevel::Info, "info"}, {LogLevel::Warn, "warn"}});
}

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

constexpr auto json_rows(base::JsonOf<Item>) {
  return json_table<Item>("struct Item", kObjectOrArray, json_field<&Item::title>("title", kRequired),
                          json_field<&Item::subtitle>("subtitle", kOptional),
                          json_field<&Item::imdb>("imdb", kOptional),
                          json_field<&Item::artwork>("artwork", kOptional),
                          json_field<&Item::previous>("previous", kDefault),
                          json_field<&Item::next>("next", kDefault),
                          json_field<&Item::discord>("discord", kDefault));
}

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

constexpr auto json_rows(base::JsonOf<Presence>) {
  return json_table<Presence>("struct Presence", kObjectOrArray, json_field<&Presence::title>("title", kRequired),
                              json_field<&Presence::subtitle>("subtitle", kOptional),
                              json_field<&Presence::imdb>("imdb", kOptional),
                              json_field<&Presence::position>("position", kRequired),
                              json_field<&Presence::duration>("duration", kOptional),
                              json_field<&Presence::paused>("paused", kDefault),
                              json_field<&Presence::browsing>("browsing", kDefault));
}

}  // namespace palomerine::core::bridge
