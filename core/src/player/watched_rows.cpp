// watched_rows.cpp: the players' views of the watched properties.
#include "core/src/player/watched_rows.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace palomerine::core::player {
namespace {

// Expanding the tuple lets the array take its length from the number of rows, so a new row in
// watched::kRows needs no edit here. It is all evaluated at compile time.
constexpr auto kWatched = std::apply(
    [](const auto&... rows) {
      return std::array{WatchedProperty{rows.id, rows.name, rows.kind, rows.watchers, rows.pace}...};
    },
    watched::kRows);

// The rows that `keep`, in the table's order.
template <bool (*keep)(const WatchedProperty&)>
constexpr auto rows_where() {
  // `keep` is a template argument so that this count can serve as the array's length. Counting and
  // copying use the same predicate, so the copy fills `kept` exactly.
  std::array<WatchedProperty, std::count_if(kWatched.begin(), kWatched.end(), keep)> kept{};
  std::copy_if(kWatched.begin(), kWatched.end(), kept.begin(), keep);
  return kept;
}

constexpr bool both_watch(const WatchedProperty& row) { return row.watchers == Watchers::Both; }
constexpr bool throttled(const WatchedProperty& row) { return row.pace == Pace::Throttled; }

constexpr auto kByBoth = rows_where<both_watch>();
constexpr auto kThrottled = rows_where<throttled>();

}  // namespace

// The span refers to a constant with static storage, so callers may keep it.
std::span<const WatchedProperty> watched_properties() { return kWatched; }

std::span<const WatchedProperty> watched_by_both() { return kByBoth; }

std::span<const WatchedProperty> throttled_properties() { return kThrottled; }

}  // namespace palomerine::core::player
