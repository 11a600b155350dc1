// outbound_key_test.cpp: which events a newer one may replace while they
// wait for the page: the same state of the same player, never a happening,
// an answer or a delta of several fields.
#include "core/src/bridge/outbound_key.h"

#include <gtest/gtest.h>

#include "core/src/bridge/outbound_json.h"
#include "core/src/player/player_state.h"

namespace palomerine::core::bridge {
namespace {

std::optional<std::string> key_of_property(std::string_view name, base::JsonValue value, bool external) {
  std::optional<Outbound> event = player::apply_mpv_property(name, value, external);
  return event ? outbound_state_key(*event) : std::nullopt;
}

TEST(OutboundKey, AStateKeyNamesTheFieldByItsPlaceAndThePlayer) {
  const struct {
    std::string_view name;
    base::JsonValue value;
    bool external;
    std::string_view key;
  } kCases[] = {
      {"time-pos", base::JsonValue{1.5}, false, "player-state/0"},
      {"duration", base::JsonValue{60.0}, false, "player-state/1"},
      {"demuxer-cache-state", base::JsonValue{}, false, "player-state/2"},
      {"pause", base::JsonValue{true}, false, "player-state/3"},
      {"paused-for-cache", base::JsonValue{true}, false, "player-state/4"},
      {"seeking", base::JsonValue{true}, false, "player-state/5"},
      {"idle-active", base::JsonValue{false}, false, "player-state/6"},
      {"volume", base::JsonValue{50.0}, false, "player-state/7"},
      {"volume-max", base::JsonValue{130.0}, false, "player-state/8"},
      {"mute", base::JsonValue{true}, false, "player-state/9"},
      {"speed", base::JsonValue{1.0}, false, "player-state/10"},
      {"aid", base::JsonValue{std::string("1")}, false, "player-state/11"},
      {"sid", base::JsonValue{std::string("no")}, false, "player-state/12"},
      {"fullscreen", base::JsonValue{true}, true, "player-state/13/external"},
      {"audio-params", base::JsonValue{}, false, "player-state/14"},
      {"track-list", base::JsonValue{}, false, "player-tracks"},
      {"chapter-list", base::JsonValue{}, false, "player-chapters"},
      {"time-pos", base::JsonValue{1.5}, true, "player-state/0/external"},
      {"track-list", base::JsonValue{}, true, "player-tracks/external"},
  };
  for (const auto& c : kCases) EXPECT_EQ(key_of_property(c.name, c.value, c.external), c.key) << c.name;
}

TEST(OutboundKey, HappeningsAnswersAndMixedDeltasHaveNone) {
  Outbound::PlayerState two;
  two.paused = true;
  two.volume = 0.5;
  const Outbound none[] = {
      Outbound::PlayerState{},  // carries nothing
      two,
      Outbound::PlayerEvent{"restart", true},
      Outbound::PlayerEnded{"eof"},
      Outbound::Error{"player-load: failed"},
      Outbound::AppInfo{},
      Outbound::PlayerSubtitleLines{"1", {}},
      Outbound::PlayerThumbnail{"u", 1000, std::nullopt},
      Outbound::UpdateState{"checking"},  // the page lists each step
      Outbound::MediaKey{MediaKey{MediaKey::Next{}}},
      Outbound::Link{"palomerine://open"},
  };
  for (const Outbound& event : none) EXPECT_EQ(outbound_state_key(event), std::nullopt) << outbound_tag(event);

  // A download's progress is a state of that download only.
  EXPECT_EQ(outbound_state_key(Outbound::DownloadProgress{"a", 1}), outbound_state_key(Outbound::DownloadProgress{"a", 9}));
  EXPECT_NE(outbound_state_key(Outbound::DownloadProgress{"a", 1}), outbound_state_key(Outbound::DownloadProgress{"b", 1}));
  EXPECT_TRUE(outbound_state_key(Outbound::DownloadState{}));
}

}  // namespace
}  // namespace palomerine::core::bridge
