// property_events.cpp: what "mpv-events" does when a watched property
// changes: the colour and aspect of the video, the subtitle scale of
// picture-based tracks, the file's subtitle tracks and the sound, before the
// page hears of the change through the handlers both players share.
#include <algorithm>
#include <mutex>
#include <variant>

#include "base/src/log.h"
#include "core/src/embedded/event_loop.h"
#include "core/src/embedded/own_handlers.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/player/event_handlers.h"
#include "core/src/player/json_fields.h"
#include "core/src/player/player_log.h"
#include "core/src/player/track_readers.h"
#include "core/src/player/watched_rows.h"

namespace palomerine::core::embedded {
namespace {

// The rows the page hears of that this player also keeps something of.
constexpr std::uint64_t kAudioParams = player::reply_id("audio-params");
constexpr std::uint64_t kTimePos = player::reply_id("time-pos");
constexpr std::uint64_t kDuration = player::reply_id("duration");
constexpr std::uint64_t kSid = player::reply_id("sid");
constexpr std::uint64_t kTrackList = player::reply_id("track-list");

// Gamma and primaries change one after the other; the two are read afresh,
// as one value, so that the page hears of each distinct pair once. An HDR
// gamma also ends upscaling for the file. The change's own value is not needed.
void colour_step(EventLoop& loop, const base::JsonValue&) {
  ColourParams colour = read_video_colour(*loop.start.api, "video-params");
  upscale_colour_step(loop, colour.gamma);
  if (colour == loop.last_colour) return;
  loop.last_colour = colour;
  loop.send(bridge::Outbound::VideoColour{std::move(colour.gamma), std::move(colour.primaries)});
}

void send_aspect(EventLoop& loop, const base::JsonValue& value) {
  bridge::Outbound::VideoAspect aspect;
  if (const double* number = std::get_if<double>(&value.value)) aspect.aspect = *number;
  loop.send(std::move(aspect));
}

// A picture-based subtitle is drawn at the size it was made for; the style's
// scale applies to text subtitles only. `update` takes what the change says
// of the file's tracks or of the chosen one.
template <class Update>
void update_subtitle_scale(const EventLoop& loop, Update update) {
  player::SubtitleScale& scale = *loop.start.subtitle_scale;
  std::lock_guard lock(scale.mutex);
  player::SubtitleScaleFields& fields = scale.value;
  update(fields);
  const std::vector<std::string>& ids = fields.bitmap_track_ids;
  const bool bitmap = fields.current_track_id &&
                      std::find(ids.begin(), ids.end(), *fields.current_track_id) != ids.end();
  if (bitmap == fields.current_is_bitmap) return;
  fields.current_is_bitmap = bitmap;
  const std::optional<std::string> scale_value = player::sub_scale_value(fields);
  if (!scale_value) return;
  if (base::Failure failure = mpv::mpv_set_property(*loop.start.api, "sub-scale", *scale_value)) {
    LOG_WARN(player::kPlayerLogTarget, "mpv sub-scale=" + *scale_value + ": " + *failure);
  }
}

void update_subtitle_tracks(const EventLoop& loop, const base::JsonValue& value) {
  std::vector<player::InternalSubtitleTrack> tracks = player::internal_subtitle_tracks(value);
  SubtitleIndexState& state = *loop.start.subtitle_index;
  std::lock_guard lock(state.mutex);
  state.fields.subtitle_tracks = std::move(tracks);
}

// How far the current file has played, for the end of the file. libmpv
// makes "time-pos" and "duration" unavailable as the file ends, just before
// it says so: only numbers count.
void note_progress(std::optional<double>& field, const base::JsonValue& value) {
  if (const double* number = std::get_if<double>(&value.value)) field = *number;
}

// The rows only this thread handles (marked EventThread), by their reply id.
using OwnChange = void (*)(EventLoop& loop, const base::JsonValue& value);
constexpr OwnHandler<OwnChange> kOwnHandlers[] = {
    {player::kSecondaryTextReplyId, take_secondary_text},
    {player::reply_id("video-params/gamma"), colour_step},
    {player::reply_id("video-params/primaries"), colour_step},
    {player::reply_id("video-params/aspect"), send_aspect},
    {player::reply_id("audio-spdif"), sound_spdif_changed},
    {player::reply_id("sub-text"), take_primary_text},
};

// A change of a row only this thread handles; false for the others.
bool handle_own_change(EventLoop& loop, const player::MpvEvent::PropertyChange& change) {
  const auto* handler = own_handler<player::watched::kRows, kOwnHandlers>(change.id);
  if (!handler) return false;
  handler->handle(loop, change.value);
  return true;
}

}  // namespace

void handle_embedded_mpv_event(EventLoop& loop, player::MpvEvent event) {
  const auto* change = std::get_if<player::MpvEvent::PropertyChange>(&event.value);
  if (change && handle_own_change(loop, *change)) return;
  player::handle_mpv_event(loop, std::move(event), player::ThrottleClock::now());
}

void EventLoop::on_property_change(const player::MpvEvent::PropertyChange& change) {
  const base::JsonValue& value = change.value;
  switch (change.id) {
    case kAudioParams:
      sound_params_changed(*this, value);
      break;
    case kTimePos:
      note_progress(file_position, value);
      break;
    case kDuration:
      note_progress(file_duration, value);
      break;
    case kSid:
      update_subtitle_scale(
          *this, [&](player::SubtitleScaleFields& fields) { fields.current_track_id = player::json_text(&value); });
      primary_sid = player::json_text(&value);
      break;
    case kTrackList:
      update_subtitle_scale(*this, [&](player::SubtitleScaleFields& fields) {
        fields.bitmap_track_ids = player::parse_track_list(value);
      });
      update_subtitle_tracks(*this, value);
      break;
    default:
      break;
  }
}

}  // namespace palomerine::core::embedded
