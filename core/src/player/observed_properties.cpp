// observed_properties.cpp: the players' views of the watched properties.
#include "core/src/player/observed_properties.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace palomerine::core::player {
namespace {

constexpr auto kObserved = std::apply(
    [](const auto&... rows) {
      return std::array{ObservedProperty{rows.id, rows.name, rows.kind, rows.watchers, rows.pace}...};
    },
    watched::kRows);

constexpr bool watched_by_both(const ObservedProperty& row) { return row.watchers == Watchers::Both; }

constexpr auto kByBoth = [] {
  std::array<ObservedProperty, std::count_if(kObserved.begin(), kObserved.end(), watched_by_both)> both{};
  std::copy_if(kObserved.begin(), kObserved.end(), both.begin(), watched_by_both);
  return both;
}();

}  // namespace

std::span<const ObservedProperty> observed_properties() { return kObserved; }

std::span<const ObservedProperty> observed_by_both() { return kByBoth; }

}  // namespace palomerine::core::player
