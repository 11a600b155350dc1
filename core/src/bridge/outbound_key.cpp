// outbound_key.cpp: the keys of the events that report a state.
#include "core/src/bridge/outbound_key.h"

#include <type_traits>
#include <variant>

#include "core/src/bridge/outbound_json.h"
#include "core/src/bridge/player_state_rows.h"

namespace palomerine::core::bridge {
namespace {

// The place among the state rows of the one field a delta carries, or
// nothing when it carries none or several. "external" marks the player, not
// a field.
std::optional<std::size_t> sole_field(const Outbound::PlayerState& s) {
  std::optional<std::size_t> found;
  bool several = false;
  std::size_t place = 0;
  // Counts empty rows too, so a field has the same place in every delta; a lone value in the
  // fourth row visited gives 3.
  player_state_rows::for_each_state_row([&](const auto& row) {
    // For audio and subtitle only the outer optional is tested, so "no track selected" counts as a
    // carried field.
    if ((s.*row.member).has_value()) {
      // Must read `found` before the next line sets it, or the first field would already count as
      // several.
      several = several || found.has_value();
      found = place;
    }
    ++place;
  });
  if (several) return std::nullopt;
  return found;
}

// Keeps one player's state from replacing the other's: "player-tracks" against
// "player-tracks/external".
std::string of_player(std::string key, bool external) { return external ? key + "/external" : key; }

}  // namespace

std::optional<std::string> outbound_state_key(const Outbound& event) {
  const std::string tag(outbound_tag(event));
  return std::visit(
      [&](const auto& e) -> std::optional<std::string> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Outbound::PlayerState>) {
          const std::optional<std::size_t> field = sole_field(e);
          // A newer delta need not repeat all the fields of this one, so dropping it could lose a
          // value.
          if (!field) return std::nullopt;
          return of_player(tag + "/" + std::to_string(*field), e.external);
        } else if constexpr (std::is_same_v<E, Outbound::PlayerTracks> || std::is_same_v<E, Outbound::PlayerChapters>) {
          return of_player(tag, e.external);
        } else if constexpr (std::is_same_v<E, Outbound::DownloadProgress>) {
          // The id keeps jobs apart: progress of job "a" has the key "download-progress/a" and
          // never replaces that of "b".
          return tag + "/" + e.id;
        } else if constexpr (std::is_same_v<E, Outbound::PlayerSubtitleIndex> ||
                             std::is_same_v<E, Outbound::VideoColour> || std::is_same_v<E, Outbound::VideoAspect> ||
                             std::is_same_v<E, Outbound::ExternalPlayers> || std::is_same_v<E, Outbound::Fullscreen> ||
                             std::is_same_v<E, Outbound::Pip> || std::is_same_v<E, Outbound::WindowState> ||
                             std::is_same_v<E, Outbound::DownloadState>) {
          return tag;
        } else {
          // An event type not named above lands here and is never replaced.
          return std::nullopt;
        }
      },
      event.value);
}

}  // namespace palomerine::core::bridge
