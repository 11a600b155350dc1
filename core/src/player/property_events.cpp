// property_events.cpp: what "mpv-events" does when a watched property
// changes: the colour and aspect of the video, the subtitle scale of
// picture-based tracks, the file's subtitle tracks and the sound, before the
// page hears of the change through the handlers both players share.
#include <algorithm>
#include <mutex>
#include <variant>

#include "base/src/log.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/player/event_handlers.h"
#include "core/src/player/event_loop.h"
#include "core/src/player/json_fields.h"
#include "core/src/player/observed_properties.h"
#include "core/src/player/player_log.h"
#include "core/src/player/track_readers.h"

namespace palomerine::core::player {
namespace {

// The rows only this thread handles, by their reply id.
constexpr std::uint64_t kSecondarySubText = kSecondaryTextReplyId;
constexpr std::uint64_t kVideoGamma = reply_id("video-params/gamma");
constexpr std::uint64_t kVideoPrimaries = reply_id("video-params/primaries");
constexpr std::uint64_t kVideoAspect = reply_id("video-params/aspect");
constexpr std::uint64_t kAudioSpdif = reply_id("audio-spdif");
constexpr std::uint64_t kPrimarySubText = reply_id("sub-text");
// The rows the page hears of that this player also keeps something of.
constexpr std::uint64_t kAudioParams = reply_id("audio-params");
constexpr std::uint64_t kTimePos = reply_id("time-pos");
constexpr std::uint64_t kDuration = reply_id("duration");
constexpr std::uint64_t kSid = reply_id("sid");
constexpr std::uint64_t kTrackList = reply_id("track-list");

// Gamma and primaries change one after the other; both are read afresh so
// that the page hears of each distinct pair once. An HDR gamma also ends
// upscaling for the file.
void colour_step(EventLoop& loop) {
  const mpv::MpvApi& api = *loop.start.api;
  VideoColour colour{read_colour_text(api, "video-params/gamma"), read_colour_text(api, "video-params/primaries")};
  upscale_colour_step(loop, colour.first);
  if (colour == loop.last_colour) return;
  loop.last_colour = colour;
  loop.send(bridge::Outbound::VideoColour{std::move(colour.first), std::move(colour.second)});
}

void send_aspect(const EventLoop& loop, const base::JsonValue& value) {
  bridge::Outbound::VideoAspect aspect;
  if (const double* number = std::get_if<double>(&value.value)) aspect.aspect = *number;
  loop.send(std::move(aspect));
}

// A picture-based subtitle is drawn at the size it was made for; the style's
// scale applies to text subtitles only. `update` takes what the change says
// of the file's tracks or of the chosen one.
template <class Update>
void update_subtitle_scale(const EventLoop& loop, Update update) {
  SubtitleScale& scale = *loop.start.subtitle_scale;
  std::lock_guard lock(scale.mutex);
  SubtitleScaleFields& fields = scale.value;
  update(fields);
  const std::vector<std::string>& ids = fields.bitmap_track_ids;
  const bool bitmap = fields.current_track_id &&
                      std::find(ids.begin(), ids.end(), *fields.current_track_id) != ids.end();
  if (bitmap == fields.current_is_bitmap) return;
  fields.current_is_bitmap = bitmap;
  const std::optional<std::string> scale_value = sub_scale_value(fields);
  if (!scale_value) return;
  if (base::Failure failure = mpv::mpv_set_property(*loop.start.api, "sub-scale", *scale_value)) {
    LOG_WARN(kPlayerLogTarget, "mpv sub-scale=" + *scale_value + ": " + *failure);
  }
}

void update_subtitle_tracks(const EventLoop& loop, const base::JsonValue& value) {
  std::vector<InternalSubtitleTrack> tracks = internal_subtitle_tracks(value);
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

// A change of a row only this thread handles; false for the others.
bool handle_own_change(EventLoop& loop, const MpvEvent::PropertyChange& change) {
  switch (change.id) {
    case kSecondarySubText:
      take_secondary_text(loop, change.value);
      return true;
    case kVideoGamma:
    case kVideoPrimaries:
      colour_step(loop);
      return true;
    case kVideoAspect:
      send_aspect(loop, change.value);
      return true;
    case kAudioSpdif:
      sound_spdif_changed(loop, change.value);
      return true;
    case kPrimarySubText:
      take_primary_text(loop, change.value);
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> read_colour_text(const mpv::MpvApi& api, std::string_view name) {
  std::optional<base::JsonValue> value = mpv::mpv_get_property(api, name, mpv::PropertyKind::String);
  if (!value || !value->as_string() || value->as_string()->empty()) return std::nullopt;
  return *value->as_string();
}

void handle_embedded_mpv_event(EventLoop& loop, MpvEvent event) {
  const auto* change = std::get_if<MpvEvent::PropertyChange>(&event.value);
  if (change && handle_own_change(loop, *change)) return;
  handle_mpv_event(loop, std::move(event), ThrottleClock::now());
}

void EventLoop::on_property_change(const MpvEvent::PropertyChange& change) {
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
      update_subtitle_scale(*this, [&](SubtitleScaleFields& fields) { fields.current_track_id = json_text(&value); });
      primary_sid = json_text(&value);
      break;
    case kTrackList:
      update_subtitle_scale(*this,
                            [&](SubtitleScaleFields& fields) { fields.bitmap_track_ids = parse_track_list(value); });
      update_subtitle_tracks(*this, value);
      break;
    default:
      break;
  }
}

}  // namespace palomerine::core::player
