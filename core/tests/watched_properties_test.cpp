// watched_properties_test.cpp: the table of watched properties, walked row
// by row: the lists the players take from it, the throttle's marks, the
// event each row's change gives each player, the "player-state" key and
// state key of each state row. The list libmpv is asked to observe is pinned
// as it stands in player_lifecycle_test.cpp.
#include "core/src/player/watched_properties.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/src/json_reader.h"
#include "core/src/bridge/outbound_json.h"
#include "core/src/player/player_state.h"
#include "core/src/player/property_throttle.h"
#include "core/src/player/watched_rows.h"

namespace palomerine::core::player {
namespace {

namespace rows = watched;
using bridge::Outbound;

// A value of the row's kind that every conversion turns into a value; the
// second differs from the first.
base::JsonValue sample(mpv::PropertyKind kind, bool second = false) {
  switch (kind) {
    case mpv::PropertyKind::Flag: return base::JsonValue{!second};
    case mpv::PropertyKind::Double: return base::JsonValue{second ? 7.0 : 2.5};
    case mpv::PropertyKind::String: return base::JsonValue{std::string(second ? "no" : "3")};
    case mpv::PropertyKind::Json: return second ? base::JsonValue{base::JsonValue::Object{}} : base::JsonValue{};
  }
  return {};
}

// The keys of an event's JSON object, in the order they are written.
std::vector<std::string> written_keys(const Outbound& event) {
  const std::string text = bridge::outbound_to_json(event);
  base::Result<base::JsonValue, base::JsonError> parsed = base::read_json(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  std::vector<std::string> keys;
  if (!parsed.has_value() || !parsed.value().as_object()) return keys;
  for (const base::JsonMember& member : *parsed.value().as_object()) keys.push_back(member.key);
  return keys;
}

// The "player-state" key of a state row's field, found among the JSON rows
// of Outbound::PlayerState by the field.
template <class T, class Conversion>
constexpr std::string_view state_key(const rows::StateField<T, Conversion>& state) {
  std::string_view key;
  std::apply(
      [&](const auto&... json_rows) {
        const auto match = [&](const auto& row) {
          if constexpr (std::is_same_v<std::remove_cv_t<decltype(row.member)>, decltype(state.member)>) {
            if (row.member == state.member) key = row.key;
          }
        };
        (match(json_rows), ...);
      },
      base::kJsonRowsOf<Outbound::PlayerState>.rows);
  return key;
}

TEST(WatchedProperties, TheRowsBothPlayersWatchComeFirstNumberedByTheirPlace) {
  const auto all = watched_properties();
  const auto both = watched_by_both();
  ASSERT_LT(both.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    if (i < both.size()) {
      EXPECT_EQ(all[i].watchers, Watchers::Both);
      EXPECT_EQ(both[i].name, all[i].name);
      EXPECT_EQ(all[i].id, i);
    } else {
      // The embedded player's own rows, numbered from 1000 on.
      EXPECT_EQ(all[i].watchers, Watchers::Embedded);
      EXPECT_EQ(all[i].id, 1000 + i - both.size());
    }
  }
  std::set<std::string_view> names;
  for (const WatchedProperty& row : all) EXPECT_TRUE(names.insert(row.name).second) << row.name;
}

TEST(WatchedProperties, TheThrottleHoldsBackTheRowsMarkedForItAlone) {
  using namespace std::chrono_literals;
  const ThrottleClock::time_point now = ThrottleClock::time_point{} + 1h;
  PropertyThrottle throttle;
  std::size_t throttled = 0;
  for (const WatchedProperty& row : watched_properties()) {
    SCOPED_TRACE(row.name);
    // A second change at the same moment.
    EXPECT_TRUE(throttle_property(throttle, std::string(row.name), sample(row.kind), now));
    const bool held = !throttle_property(throttle, std::string(row.name), sample(row.kind, true), now);
    EXPECT_EQ(held, row.pace == Pace::Throttled);
    throttled += held;
  }
  EXPECT_GT(throttled, 0u);
  EXPECT_EQ(flush_throttled(throttle, now + kThrottleInterval).size(), throttled);
}

TEST(WatchedProperties, EachRowsChangeGivesItsOwnEvent) {
  std::size_t state_rows = 0;
  rows::for_each_row([&](const auto& row) {
    const auto& translation = row.translation;
    for (const PlayerKind* player : {&kEmbeddedPlayer, &kExternalPlayer}) {
      const bool external = player->external;
      SCOPED_TRACE(std::string(row.name) + (external ? ", external" : ""));
      const std::optional<Outbound> event = apply_mpv_property(row.name, sample(row.kind), *player);
      if constexpr (rows::kIsStateField<std::decay_t<decltype(translation)>>) {
        if (translation.sent == rows::Sent::ExternalOnly && !external) {
          EXPECT_FALSE(event);
          continue;
        }
        ASSERT_TRUE(event);
        // The row's key alone, and the player.
        std::vector<std::string> expected = {"type", std::string(state_key(translation))};
        if (external) expected.push_back("external");
        EXPECT_EQ(written_keys(*event), expected);
        // Its state key names the row's place among the state rows.
        EXPECT_EQ(bridge::outbound_state_key(*event),
                  "player-state/" + std::to_string(state_rows) + (external ? "/external" : ""));
      } else if constexpr (std::is_same_v<std::decay_t<decltype(translation)>, rows::EventThread>) {
        EXPECT_FALSE(event);
      } else {
        ASSERT_TRUE(event);
        const std::string tag(bridge::outbound_tag(*event));
        EXPECT_TRUE(tag == "player-tracks" || tag == "player-chapters") << tag;
        EXPECT_EQ(written_keys(*event).back() == "external", external);
        EXPECT_EQ(bridge::outbound_state_key(*event), tag + (external ? "/external" : ""));
      }
    }
    if constexpr (rows::kIsStateField<std::decay_t<decltype(translation)>>) ++state_rows;
  });
  EXPECT_EQ(state_rows, std::tuple_size_v<decltype(rows::kStateRows)>);
}

TEST(WatchedProperties, AFullStateIsWrittenInRowOrder) {
  // Every state row's field, as the external player reports it.
  Outbound::PlayerState full;
  std::vector<std::string> expected = {"type"};
  rows::for_each_row([&](const auto& row) {
    if constexpr (rows::kIsStateField<std::decay_t<decltype(row.translation)>>) {
      const std::optional<Outbound> event = apply_mpv_property(row.name, sample(row.kind), kExternalPlayer);
      ASSERT_TRUE(event) << row.name;
      const auto& member = row.translation.member;
      full.*member = std::get<Outbound::PlayerState>(event->value).*member;
      expected.emplace_back(state_key(row.translation));
    }
  });
  full.external = true;
  expected.emplace_back("external");
  EXPECT_EQ(written_keys(full), expected);
  // Several fields are no one state.
  EXPECT_EQ(bridge::outbound_state_key(full), std::nullopt);
}

TEST(WatchedProperties, EveryStateOfEachPlayerHasAKeyOfItsOwn) {
  std::set<std::string> keys;
  std::size_t reported = 0;
  for (const WatchedProperty& row : watched_properties()) {
    for (const PlayerKind* player : {&kEmbeddedPlayer, &kExternalPlayer}) {
      const std::optional<Outbound> event = apply_mpv_property(row.name, sample(row.kind), *player);
      if (!event) continue;
      ++reported;
      const std::optional<std::string> key = bridge::outbound_state_key(*event);
      ASSERT_TRUE(key) << row.name;
      keys.insert(*key);
      // The same property changing again is the same state.
      const std::optional<Outbound> again = apply_mpv_property(row.name, sample(row.kind, true), *player);
      ASSERT_TRUE(again) << row.name;
      EXPECT_EQ(bridge::outbound_state_key(*again), key) << row.name;
    }
  }
  EXPECT_EQ(keys.size(), reported);
}

}  // namespace
}  // namespace palomerine::core::player
