// The lines request: one of three modes decides the secondary subtitle and the
// pacing of its reading.
#include "core/src/embedded/subtitles/subtitle_lines.h"

#include <chrono>
#include <mutex>

#include "core/src/embedded/embedded_controls.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/subtitles/subtitle_index.h"
#include "core/src/player/control_handlers.h"

namespace palomerine::core::embedded {
namespace {

// mpv needs a moment after a track change before its secondary subtitle has text.
constexpr std::chrono::seconds kFirstScanDelay{1};

// Primary: the track is the one shown. mpv decodes no track as both primary
// and secondary (0.35 leaves such a secondary subtitle without text), so the
// event thread reads the primary subtitle's lines as they play instead.
enum class LinesMode { Bitmap, Primary, Player, Off };

bool is_primary(Player& player, const std::string& track) {
  if (!player.subtitle_scale) return false;
  std::lock_guard lock(player.subtitle_scale->mutex);
  return player.subtitle_scale->value.current_track_id == track;
}

LinesMode lines_mode(Player& player, const std::optional<std::string>& track) {
  if (!track) return LinesMode::Off;
  if (player.subtitle_index) {
    std::lock_guard lock(player.subtitle_index->mutex);
    for (const player::SubtitleTrackRef& ref : player.subtitle_index->fields.subtitle_tracks) {
      if (ref.bitmap && ref.id == *track) return LinesMode::Bitmap;
    }
  }
  return is_primary(player, *track) ? LinesMode::Primary : LinesMode::Player;
}

}  // namespace

base::Failure player_subtitle_lines(Player& player, const std::optional<std::string>& track) {
  const LinesMode mode = lines_mode(player, track);
  auto secondary = player::track_choice_value(mode == LinesMode::Player ? track : std::nullopt);
  if (!secondary.has_value()) return secondary.error();
  if (player.subtitle_index) {
    std::lock_guard lock(player.subtitle_index->mutex);
    SubtitleIndexFields& fields = player.subtitle_index->fields;
    fields.lines_track = track;
    fields.sent_lines.clear();
    fields.scan_deadline.reset();
    if (mode == LinesMode::Player) fields.scan_deadline = std::chrono::steady_clock::now() + kFirstScanDelay;
  }
  if (mode == LinesMode::Player) {
    set_player_property(player, "secondary-sub-visibility", "no");
    set_player_property(player, "secondary-sid", secondary.value());
  } else {
    set_player_property(player, "secondary-sid", "no");
    set_player_property(player, "secondary-sub-visibility", "yes");
  }
  if (mode == LinesMode::Off || !player.subtitle_index) return std::nullopt;
  SubtitleIndexState& state = *player.subtitle_index;
  std::lock_guard lock(state.mutex);
  if (auto ranges = lookup_subtitle_index(state.fields)) {
    if (auto event = collect_subtitle_lines(state.fields, *ranges)) player.sink(std::move(*event));
  } else {
    spawn_subtitle_index(player, state);
  }
  return std::nullopt;
}

}  // namespace palomerine::core::embedded
