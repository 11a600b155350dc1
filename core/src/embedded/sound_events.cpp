// sound_events.cpp: what "mpv-events" does for the sound profile: the new
// profile the page sent, and the audio that plays as files start, load and
// change their audio.
#include <algorithm>
#include <mutex>
#include <utility>

#include "core/src/embedded/event_loop.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/player/json_fields.h"

namespace palomerine::core::embedded {
namespace {

// A layout text and its channel count, when both are of their kinds.
std::optional<sound::SoundLayout> layout_from(const base::JsonValue& value, std::string_view layout_key,
                                              std::string_view count_key) {
  const std::optional<std::string> layout = player::json_text(json_member(value, layout_key));
  const base::JsonValue* count = json_member(value, count_key);
  // get_if matches only the unsigned 64-bit alternative, so a count held as any other kind, a
  // double for instance, leaves this null and the whole layout is refused.
  const std::uint64_t* channels = count ? std::get_if<std::uint64_t>(&count->value) : nullptr;
  if (!layout || !channels) return std::nullopt;
  return sound::SoundLayout{*layout, *channels};
}

}  // namespace

// Without a codec name the pass-through test cannot be made, so that gives nothing too. A "dts"
// track counts as passed through when the list names either "dts" or "dts-hd": with only "dts-hd"
// listed, "dts" gives nothing, while "aac" goes on to have its channels read.
std::optional<sound::SoundLayout> layout_of_audio_track(const base::JsonValue& track,
                                                        const std::vector<std::string>& spdif_codecs) {
  const std::optional<std::string> codec = player::json_text(json_member(track, "codec"));
  if (!codec) return std::nullopt;
  const auto listed = [&](std::string_view name) {
    return std::find(spdif_codecs.begin(), spdif_codecs.end(), name) != spdif_codecs.end();
  };
  // Passed through undecoded: no filter sees it.
  if (listed(*codec) || (*codec == "dts" && listed("dts-hd"))) return std::nullopt;
  return layout_from(track, "demux-channels", "demux-channel-count");
}

std::optional<sound::SoundLayout> layout_of_audio_params(const base::JsonValue& params) {
  const std::optional<std::string> format = player::json_text(json_member(params, "format"));
  // rfind from position 0 can match only at the start, so this is a prefix test: "spdif-ac3" is
  // turned away, "floatp" goes on.
  if (!format || format->rfind("spdif", 0) == 0) return std::nullopt;
  return layout_from(params, "channels", "channel-count");
}

// Moves the waiting profile out under the mutex and applies it once the lock is released, so a
// thread storing a new one does not wait for apply_sound. The exchange empties the slot, so a
// stored profile is taken once.
void take_pending_sound(EventLoop& loop) {
  std::optional<bridge::Sound> sound;
  {
    player::PlayerSettings& settings = *loop.start.settings;
    std::lock_guard lock(settings.sound_mutex);
    sound = std::exchange(settings.pending_sound, std::nullopt);
  }
  if (!sound) return;
  // Remembered because the file and audio events below apply this same profile again whenever the
  // layout or the codec list changes.
  loop.last_sound = *sound;
  sound::apply_sound(loop.sound, *loop.start.api, loop.last_sound);
}

void sound_file_started(EventLoop& loop) {
  // The layout and the AC-3 refusal describe the previous file. Both go before the profile is
  // applied, and the layout stays unknown until the track or the audio parameters supply one.
  loop.sound.layout.reset();
  loop.sound.ac3_refused = false;
  sound::apply_sound(loop.sound, *loop.start.api, loop.last_sound);
}

void sound_file_loaded(EventLoop& loop) {
  const mpv::MpvApi& api = *loop.start.api;
  const std::optional<base::JsonValue> track = mpv::mpv_get_property(api, "current-tracks/audio", mpv::PropertyKind::Json);
  // When the current track cannot be read, the layout becomes empty, and the profile is still
  // applied below.
  loop.sound.layout = track ? layout_of_audio_track(*track, sound::spdif_codecs(loop.sound, api)) : std::nullopt;
  sound::apply_sound(loop.sound, api, loop.last_sound);
}

void sound_params_changed(EventLoop& loop, const base::JsonValue& params) {
  // Parameters without a usable layout clear the earlier one, including one taken from the track,
  // rather than leave it standing.
  loop.sound.layout = layout_of_audio_params(params);
  sound::apply_sound(loop.sound, *loop.start.api, loop.last_sound);
}

void sound_spdif_changed(EventLoop& loop, const base::JsonValue& value) {
  const std::string* text = value.as_string();
  // A value that is not text clears the list instead of storing an empty one, which keeps "not
  // known" apart from "no codecs".
  loop.sound.spdif_codecs = text ? std::optional(sound::split_spdif_codecs(*text)) : std::nullopt;
  sound::apply_sound(loop.sound, *loop.start.api, loop.last_sound);
}

void sound_output_refused_ac3(EventLoop& loop) {
  // A refusal that arrives while AC-3 is not active changes nothing.
  if (loop.sound.ac3_active) sound::refuse_ac3(loop.sound, *loop.start.api, loop.last_sound);
}

}  // namespace palomerine::core::embedded
