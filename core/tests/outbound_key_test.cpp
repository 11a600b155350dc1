// outbound_key_test.cpp: which events a newer one may replace while they
// wait for the page: the same state of the same player, never a happening,
// an answer or a delta of several fields.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <tuple>
#include <type_traits>

#include "core/src/bridge/outbound_json.h"

namespace palomerine::core::bridge {
namespace {

template <class>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Each field of the delta, set alone, by each player: the key is the field's
// place among the delta's rows.
TEST(OutboundKey, AStateKeyNamesTheFieldByItsPlaceAndThePlayer) {
  std::size_t fields = 0;
  std::apply(
      [&](const auto&... rows) {
        const auto check = [&](const auto& row) {
          using Field = base::JsonValueOf<std::remove_cvref_t<decltype(row)>::member>;
          if constexpr (kIsOptional<Field>) {
            for (const bool external : {false, true}) {
              Outbound::PlayerState delta;
              delta.*row.member = typename Field::value_type{};
              delta.external = external;
              EXPECT_EQ(outbound_state_key(delta),
                        "player-state/" + std::to_string(fields) + (external ? "/external" : ""))
                  << row.key;
            }
            ++fields;
          }
        };
        (check(rows), ...);
      },
      base::kJsonRowsOf<Outbound::PlayerState>.rows);
  // Every row but the player's flag.
  EXPECT_EQ(fields + 1, std::tuple_size_v<decltype(base::kJsonRowsOf<Outbound::PlayerState>.rows)>);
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

// One event of every kind: the kinds that report a state have its key,
// named by the tag and, where the page holds one such state per player or
// per download, by the player or the download.
TEST(OutboundKey, EveryKindHasItsKeyOrNone) {
  using O = Outbound;
  const struct {
    Outbound event;
    std::optional<std::string> key;
  } kCases[] = {
      {O::YoutubeResolved{"r", "u", {}}, std::nullopt},
      {O::PlayerState{.volume = 0.5}, "player-state/7"},
      {O::PlayerState{.external = true}, std::nullopt},
      {O::PlayerTracks{{}, false}, "player-tracks"},
      {O::PlayerTracks{{}, true}, "player-tracks/external"},
      {O::PlayerChapters{{}, false}, "player-chapters"},
      {O::PlayerChapters{{}, true}, "player-chapters/external"},
      {O::PlayerSubtitleLines{"1", {}}, std::nullopt},
      {O::PlayerSubtitleIndex{}, "player-subtitle-index"},
      {O::PlayerThumbnail{"u", {}, {}}, std::nullopt},
      {O::PlayerEvent{"loaded", true}, std::nullopt},
      {O::VideoColour{}, "video-colour"},
      {O::VideoAspect{}, "video-aspect"},
      {O::PlayerEnded{"eof", {}, {}, {}, true}, std::nullopt},
      {O::ExternalPlayers{}, "external-players"},
      {O::ExternalEnded{}, std::nullopt},
      {O::Fullscreen{true}, "fullscreen"},
      {O::Pip{false}, "pip"},
      {O::PlayerFrame{"tap", {}, {}}, std::nullopt},
      {O::WindowState{true}, "window-state"},
      {O::AppInfo{}, std::nullopt},
      {O::VideoOutput{}, std::nullopt},
      {O::AudioDevices{}, std::nullopt},
      {O::Diagnostics{"d"}, std::nullopt},
      {O::Licenses{}, std::nullopt},
      {O::UpdateState{"ready"}, std::nullopt},
      {O::DiscordStatus{"connected", {}}, std::nullopt},
      {O::Link{"palomerine://open"}, std::nullopt},
      {O::MediaKey{MediaKey{MediaKey::Play{}}}, std::nullopt},
      {O::Error{"e"}, std::nullopt},
      {O::DownloadState{"/d", {}}, "download-state"},
      {O::DownloadProgress{"a/1", 1, {}, 0}, "download-progress/a/1"},
  };
  std::set<std::size_t> kinds;
  for (const auto& c : kCases) {
    EXPECT_EQ(outbound_state_key(c.event), c.key) << outbound_tag(c.event);
    kinds.insert(c.event.value.index());
  }
  EXPECT_EQ(kinds.size(), std::variant_size_v<Outbound::Value>);
}

}  // namespace
}  // namespace palomerine::core::bridge
