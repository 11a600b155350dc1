// control_handlers.cpp: "player-set", the queue and the re-reading of the
// state, for either player.
#include "core/src/player/control_handlers.h"

#include <cmath>
#include <cstdint>

#include "base/src/number_text.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/player_face.h"

namespace palomerine::core::player {
namespace {

std::string flag_text(bool value) { return value ? "yes" : "no"; }

// The pairs for the fields present, in the order of PlayerChanges' fields,
// each under mpv's name; or the failure of a track choice.
base::Result<std::vector<PropertyPair>, std::string> build_set_pairs(const bridge::PlayerChanges& changes) {
  std::vector<PropertyPair> pairs;
  const auto track = [&](const char* name, const bridge::TrackChoice& choice) -> base::Failure {
    if (choice.kind == bridge::TrackChoice::Kind::Unchanged) return {};
    const std::optional<std::string> text =
        choice.kind == bridge::TrackChoice::Kind::Off ? std::nullopt : std::optional<std::string>(choice.id);
    base::Result<std::string, std::string> value = track_choice_value(text);
    if (!value.has_value()) return std::move(value).error();
    pairs.emplace_back(name, std::move(value).value());
    return {};
  };
  if (changes.paused) pairs.emplace_back("pause", flag_text(*changes.paused));
  // mpv's volume runs 0 to 100 for the page's 0 to 1; std::round takes halves away from zero.
  if (changes.volume) pairs.emplace_back("volume", base::plain_number_text(std::round(*changes.volume * 100.0)));
  if (changes.muted) pairs.emplace_back("mute", flag_text(*changes.muted));
  if (changes.speed) pairs.emplace_back("speed", base::plain_number_text(*changes.speed));
  if (base::Failure failure = track("aid", changes.audio)) return base::unexpected(std::move(*failure));
  if (base::Failure failure = track("sid", changes.subtitle)) return base::unexpected(std::move(*failure));
  if (changes.subtitle_delay_ms) pairs.emplace_back("sub-delay", seconds_text(*changes.subtitle_delay_ms));
  if (changes.fullscreen) pairs.emplace_back("fullscreen", flag_text(*changes.fullscreen));
  return pairs;
}

}  // namespace

base::Result<std::string, std::string> track_choice_value(const std::optional<std::string>& track) {
  if (!track) return std::string("no");
  // A track id is an unsigned 32-bit number; passed on as written.
  if (base::read_decimal<std::uint32_t>(*track, base::PlusSign::Allowed)) return *track;
  return base::unexpected("track " + *track + " is not a track");
}

base::Failure player_set(PlayerFace& player, const bridge::PlayerChanges& changes) {
  base::Result<std::vector<PropertyPair>, std::string> pairs = build_set_pairs(changes);
  if (!pairs.has_value()) return std::move(pairs).error();
  for (auto& [name, value] : pairs.value()) player.set_property(std::move(name), std::move(value));
  return {};
}

void player_unqueue(PlayerFace& player) { player.send(PlayerCommand::Command{{"playlist-clear"}}); }

void player_sync(PlayerFace& player) { player.send(PlayerCommand::Sync{}); }

}  // namespace palomerine::core::player
