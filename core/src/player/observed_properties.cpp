// observed_properties.cpp: the players' views of the watched properties.
#include "core/src/player/observed_properties.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace palomerine::core::player {
namespace {

constexpr auto kObserved = std::apply(
    [](const auto&... rows) { return std::array{ObservedProperty{rows.id, rows.name, rows.kind, rows.watchers}...}; },
    bridge::player_state_rows::kRows);

constexpr bool watched_by_both(const ObservedProperty& row) { return row.watchers == Watchers::Both; }

constexpr auto kCore = [] {
  std::array<ObservedProperty, std::count_if(kObserved.begin(), kObserved.end(), watched_by_both)> core{};
  std::copy_if(kObserved.begin(), kObserved.end(), core.begin(), watched_by_both);
  return core;
}();

}  // namespace

std::span<const ObservedProperty> observed_properties() { return kObserved; }

std::span<const ObservedProperty> core_observed_properties() { return kCore; }

}  // namespace palomerine::core::player
