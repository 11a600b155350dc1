// observed_properties.cpp: the players' views of the watched properties.
#include "core/src/player/observed_properties.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace palomerine::core::player {
namespace {

// Builds the property tables at compile time: one array holds a row for each entry of
// watched::kRows, and two smaller arrays are filtered from it by predicate. The accessors return
// spans over these constant arrays, so callers may keep them for the life of the program.
constexpr auto kObserved = std::apply(
    [](const auto&... rows) {
      // The array deduces its length from the unpacked rows, so a new table row needs no count
      // changed here.
      return std::array{ObservedProperty{rows.id, rows.name, rows.kind, rows.watchers, rows.pace}...};
    },
    watched::kRows);

// The rows that `keep`, in the table's order.
template <bool (*keep)(const ObservedProperty&)>
constexpr auto rows_where() {
  // The count must be a constant to size the array; the copy below uses the same predicate and so
  // fills it exactly.
  std::array<ObservedProperty, std::count_if(kObserved.begin(), kObserved.end(), keep)> kept{};
  std::copy_if(kObserved.begin(), kObserved.end(), kept.begin(), keep);
  return kept;
}

constexpr bool watched_by_both(const ObservedProperty& row) { return row.watchers == Watchers::Both; }
constexpr bool throttled(const ObservedProperty& row) { return row.pace == Pace::Throttled; }

constexpr auto kByBoth = rows_where<watched_by_both>();
constexpr auto kThrottled = rows_where<throttled>();

}  // namespace

std::span<const ObservedProperty> observed_properties() { return kObserved; }

std::span<const ObservedProperty> observed_by_both() { return kByBoth; }

std::span<const ObservedProperty> throttled_properties() { return kThrottled; }

}  // namespace palomerine::core::player
