// watched_properties.h: the mpv properties the players watch, one row each:
// the reply id that comes back with each change, the name, the kind it is
// read in, which players watch it, how often the page hears of it, and what
// the page hears of a change. Every list of these properties comes from the
// rows, so a new property with a translation that exists is one row, in this
// file alone; a new state also takes its field in `Outbound::PlayerState` and
// that field's JSON row (core/src/bridge/outbound_playback.h), which the
// checks below hold to the rows' order:
// - the embedded player registers all rows in this order and reads a
//   change's value in the row's kind (watched_rows.h);
// - the rows both players watch are, in this order, what the external mpv
//   subscribes to and what Sync reads again; their id is their place;
// - the rows marked Throttled are the ones the throttle holds back
//   (property_throttle.h);
// - the state rows, in this order, are the fields of "player-state" as its
//   rows (core/src/bridge/outbound_playback.h) write them, and a delta of one field
//   has the key of that field's place among them
//   (core/src/bridge/outbound_json.h);
// - the state translation (player_state.h) does the row's conversion and
//   fills the row's field.
// Constant tables; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/src/aggregate_fields.h"
#include "core/src/bridge/outbound.h"
#include "core/src/mpv/property_kind.h"

namespace palomerine::core::player::watched {

using bridge::Outbound;

enum class Watchers {
  Both,      // the embedded player (and its Sync) and the external mpv
  Embedded,  // the embedded player's event thread only
};

// How often the page hears of a row's changes.
enum class Pace {
  EveryChange,  // each change, at once
  Throttled,    // at most once per throttle interval, the newest held back (property_throttle.h)
};

// How a change becomes the page's value. A row names its conversion; the
// state translation does it.
struct Milliseconds {};  // a number of seconds, times 1000; nothing unless a finite number
struct Hundredths {};    // mpv's volume, 100 for full, as the page's 1.0; nothing unless a number
struct Number {};        // a number as it is; nothing unless a number
struct Flag {};          // true for JSON true, false for anything else
struct TrackChoice {};   // a track id of ASCII digits; anything else is no track
struct Passthrough {};   // true for an S/PDIF audio format: the audio leaves undecoded
struct CacheRanges {};   // the buffered time ranges of a cache state, by start
struct TrackList {};     // a "player-tracks" event
struct ChapterList {};   // a "player-chapters" event

// When a state row's delta is sent.
enum class Sent {
  WithValue,     // only when the conversion gives a value
  Always,        // also without one, as a delta holding no field
  ExternalOnly,  // only by the external player, whatever the value
};

// A row that fills one field of a "player-state" delta.
template <class T, class Conversion>
struct StateField {
  std::optional<T> Outbound::PlayerState::*member;
  Conversion conversion;
  Sent sent;
};

// A row that has an event of its own.
template <class Conversion>
struct Event {
  Conversion conversion;
};

// A row whose changes the embedded event thread handles by its reply id; one
// without its handler there does not build (core/src/embedded/own_handlers.h).
struct EventThread {};

template <class Translation>
struct Row {
  std::uint64_t id;
  std::string_view name;
  mpv::PropertyKind kind;
  Watchers watchers;
  Pace pace;
  Translation translation;
};

template <class Translation>
inline constexpr bool kIsStateField = false;
template <class T, class Conversion>
inline constexpr bool kIsStateField<StateField<T, Conversion>> = true;

template <class T, class Conversion>
constexpr StateField<T, Conversion> state(std::optional<T> Outbound::PlayerState::*member, Conversion conversion,
                                          Sent sent = Sent::WithValue) {
  return {member, conversion, sent};
}

template <class Conversion>
constexpr Event<Conversion> event(Conversion conversion) {
  return {conversion};
}

template <class Translation>
constexpr Row<Translation> row(std::uint64_t id, std::string_view name, mpv::PropertyKind kind, Watchers watchers,
                               Pace pace, Translation translation) {
  return {id, name, kind, watchers, pace, translation};
}

namespace table {

using S = Outbound::PlayerState;
constexpr auto kDouble = mpv::PropertyKind::Double;
constexpr auto kFlag = mpv::PropertyKind::Flag;
constexpr auto kString = mpv::PropertyKind::String;
constexpr auto kJson = mpv::PropertyKind::Json;
constexpr auto kBoth = Watchers::Both;
constexpr auto kEmbedded = Watchers::Embedded;
// A position and a cache state change many times a second; how often the
// page hears of them, and why, is kThrottleInterval (property_throttle.h).
constexpr auto kThrottled = Pace::Throttled;
constexpr auto kEach = Pace::EveryChange;

inline constexpr std::tuple kRows{
    row(0, "time-pos", kDouble, kBoth, kThrottled, state(&S::position_ms, Milliseconds{})),
    row(1, "duration", kDouble, kBoth, kEach, state(&S::duration_ms, Milliseconds{})),
    row(2, "demuxer-cache-state", kJson, kBoth, kThrottled, state(&S::buffered, CacheRanges{})),
    row(3, "pause", kFlag, kBoth, kEach, state(&S::paused, Flag{})),
    row(4, "paused-for-cache", kFlag, kBoth, kEach, state(&S::buffering, Flag{})),
    row(5, "seeking", kFlag, kBoth, kEach, state(&S::seeking, Flag{})),
    row(6, "idle-active", kFlag, kBoth, kEach, state(&S::idle, Flag{})),
    row(7, "volume", kDouble, kBoth, kEach, state(&S::volume, Hundredths{})),
    row(8, "volume-max", kDouble, kBoth, kEach, state(&S::max_volume, Hundredths{})),
    row(9, "mute", kFlag, kBoth, kEach, state(&S::muted, Flag{})),
    // An unreadable speed still reports a (content-free) state.
    row(10, "speed", kDouble, kBoth, kEach, state(&S::speed, Number{}, Sent::Always)),
    row(11, "aid", kString, kBoth, kEach, state(&S::audio, TrackChoice{})),
    row(12, "sid", kString, kBoth, kEach, state(&S::subtitle, TrackChoice{})),
    row(13, "track-list", kJson, kBoth, kEach, event(TrackList{})),
    row(14, "chapter-list", kJson, kBoth, kEach, event(ChapterList{})),
    // The embedded player's fullscreen is the window's, which the shell reports.
    row(15, "fullscreen", kFlag, kBoth, kEach, state(&S::fullscreen, Flag{}, Sent::ExternalOnly)),
    row(1000, "audio-params", kJson, kEmbedded, kEach, state(&S::passthrough, Passthrough{})),
    // Watched as ".../ass-full" on a libmpv that has it, else as the plain
    // text (secondary_text_property), under the same id.
    row(1001, "secondary-sub-text/ass-full", kString, kEmbedded, kEach, EventThread{}),
    row(1002, "video-params/gamma", kString, kEmbedded, kEach, EventThread{}),
    row(1003, "video-params/primaries", kString, kEmbedded, kEach, EventThread{}),
    row(1004, "video-params/aspect", kDouble, kEmbedded, kEach, EventThread{}),
    row(1005, "audio-spdif", kString, kEmbedded, kEach, EventThread{}),
    row(1006, "sub-text", kString, kEmbedded, kEach, EventThread{}),
};

}  // namespace table

using table::kRows;

// Calls `visit` with each row, in order.
template <class Visit>
constexpr void for_each_row(Visit&& visit) {
  std::apply([&](const auto&... rows) { (visit(rows), ...); }, kRows);
}

// The `StateField` of every state row, in order.
inline constexpr auto kStateRows = std::apply(
    [](const auto&... rows) {
      const auto only_state = [](const auto& translation) {
        if constexpr (kIsStateField<std::decay_t<decltype(translation)>>) {
          return std::tuple{translation};
        } else {
          return std::tuple{};
        }
      };
      return std::tuple_cat(only_state(rows.translation)...);
    },
    kRows);

// Each field of the delta but "external" has its state row, and the state
// rows stand in the order of the delta's JSON rows, "external" last.
static_assert(base::aggregate_field_count<Outbound::PlayerState>() == std::tuple_size_v<decltype(kStateRows)> + 1,
              "a field of Outbound::PlayerState without its row in kRows");
static_assert(
    [] {
      return []<std::size_t... I>(std::index_sequence<I...>) {
        return ((base::json_row_index<std::get<I>(kStateRows).member>() == I) && ...);
      }(std::make_index_sequence<std::tuple_size_v<decltype(kStateRows)>>{});
    }(),
    "the state rows and the JSON rows of Outbound::PlayerState differ in order");

}  // namespace palomerine::core::player::watched
