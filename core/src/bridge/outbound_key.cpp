// outbound_key.cpp: the keys of the events that report a state.
#include "core/src/bridge/outbound_key.h"

#include <array>
#include <type_traits>
#include <variant>

#include "core/src/bridge/outbound_json.h"

namespace palomerine::core::bridge {
namespace {

// The place of the one field a delta carries, or nothing when it carries
// none or several. "external" marks the player, not a field.
std::optional<std::size_t> sole_field(const Outbound::PlayerState& s) {
  const std::array<bool, 15> present = {
      s.position_ms.has_value(), s.duration_ms.has_value(), s.buffered.has_value(), s.paused.has_value(),
      s.buffering.has_value(),   s.seeking.has_value(),     s.idle.has_value(),     s.volume.has_value(),
      s.max_volume.has_value(),  s.muted.has_value(),       s.speed.has_value(),    s.audio.has_value(),
      s.subtitle.has_value(),    s.fullscreen.has_value(),  s.passthrough.has_value()};
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < present.size(); ++i) {
    if (!present[i]) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

std::string of_player(std::string key, bool external) { return external ? key + "/external" : key; }

}  // namespace

std::optional<std::string> outbound_state_key(const Outbound& event) {
  const std::string tag(outbound_tag(event));
  return std::visit(
      [&](const auto& e) -> std::optional<std::string> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Outbound::PlayerState>) {
          const std::optional<std::size_t> field = sole_field(e);
          if (!field) return std::nullopt;
          return of_player(tag + "/" + std::to_string(*field), e.external);
        } else if constexpr (std::is_same_v<E, Outbound::PlayerTracks> || std::is_same_v<E, Outbound::PlayerChapters>) {
          return of_player(tag, e.external);
        } else if constexpr (std::is_same_v<E, Outbound::DownloadProgress>) {
          return tag + "/" + e.id;
        } else if constexpr (std::is_same_v<E, Outbound::PlayerSubtitleIndex> ||
                             std::is_same_v<E, Outbound::VideoColour> || std::is_same_v<E, Outbound::VideoAspect> ||
                             std::is_same_v<E, Outbound::ExternalPlayers> || std::is_same_v<E, Outbound::Fullscreen> ||
                             std::is_same_v<E, Outbound::Pip> || std::is_same_v<E, Outbound::WindowState> ||
                             std::is_same_v<E, Outbound::DownloadState>) {
          return tag;
        } else {
          return std::nullopt;
        }
      },
      event.value);
}

}  // namespace palomerine::core::bridge
