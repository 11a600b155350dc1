// event_loop.h: the private state of one run of "mpv-events" and the
// handling of its events. The events both players report go to their shared
// handlers (event_handlers.h) through the loop's face, whose hooks are this
// player's own steps; the others are handled here. Everything here belongs to
// that thread alone; the shared records it reaches through the start state
// each have their own mutex, taken only for the step at hand and never two at
// once.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/src/bridge/outbound.h"
#include "core/src/embedded/event_reader.h"
#include "core/src/embedded/event_thread.h"
#include "core/src/embedded/video_colour.h"
#include "core/src/mpv/mpv_log.h"
#include "core/src/player/event_face.h"
#include "core/src/player/property_throttle.h"
#include "core/src/sound/sound_filters.h"
#include "core/src/upscale/upscale_policy.h"

namespace palomerine::core::embedded {

struct EventLoop final : player::EventFace {
  EventThreadStart start;
  player::PropertyThrottle throttle;
  mpv::LogRepeats log_repeats;
  // The HTTP failure mpv's log showed for the current file, the cause of its end.
  std::optional<std::string> failure_cause;
  // "@palomerine-dovi" is in mpv's video filter chain.
  bool dovi_filter_added = false;
  // The summary line of the current file is written.
  bool summary_logged = false;
  // The gamma and primaries last reported in "video-colour".
  ColourParams last_colour;
  // The newest "time-pos" and "duration" of the current file, in seconds, as
  // libmpv reported them (before the throttle): how far playback got.
  std::optional<double> file_position;
  std::optional<double> file_duration;
  // What the sound profile installed in mpv, and the profile applied last
  // (applied again whenever the audio changes).
  sound::SoundState sound;
  bridge::Sound last_sound;
  // The upscaling mode mpv has and the policy's view of the playing file.
  upscale::UpscaleState upscale;
  // The primary subtitle track, as "sid" last reported it.
  std::optional<std::string> primary_sid;
  // Events read ahead while the messages of an ending file were collected,
  // handled before the next wait.
  std::deque<EmbeddedMpvEvent> ahead;

  // The face (file_events.cpp, property_events.cpp): the embedded player's
  // own steps around what the page hears of the events both players report.
  const player::PlayerKind& kind() const override;
  void send(bridge::Outbound event) const override;
  player::PropertyThrottle& property_throttle() override { return throttle; }
  // The cause of the last end and the file's sent lines are forgotten, and
  // the sound of the last file goes.
  void on_file_start() override;
  // Dolby Vision, upscaling, the sound, a deferred subtitle mode, and the
  // chosen tracks read again for the page.
  void on_file_loaded() override;
  // The messages already waiting are logged first (collect_pending_log); a
  // file that played to its end without sound ended as it should.
  void on_file_end(player::MpvEvent::FileEnd& end) override;
  // The HTTP failure mpv's log showed for the file.
  std::optional<std::string> take_end_cause() override;
  // The summary line, once per file.
  void on_restart() override;
  // How far the file played, the subtitle scale and tracks, the sound.
  void on_property_change(const player::MpvEvent::PropertyChange& change) override;
};

// libmpv hands out queued events before queued log messages, so a busy
// thread may see a file's end before the messages that say why it failed.
// At each file end the messages already waiting are forwarded first; the
// other events read on the way are kept, in order, in `ahead`. Stops when
// libmpv has nothing more, when `ahead` is full, or after kMaxPendingReads.
inline constexpr std::size_t kMaxEventsAhead = 1024;
inline constexpr std::size_t kMaxPendingReads = 4096;
void collect_pending_log(EventLoop& loop);

// An event that both players report, to its handler (event_handlers.h),
// unless it is a change of a row only this thread handles (property_events.cpp).
void handle_embedded_mpv_event(EventLoop& loop, player::MpvEvent event);

// libmpv 0.35 and later end a file whose sound could not be played (no sound
// device) as failed, even when its picture played to the end. Such an end is
// the file's natural one when playback got within kEndSlackSeconds of the
// duration (the last frame starts one frame duration before it).
inline constexpr double kEndSlackSeconds = 1.0;
bool played_to_the_end_without_sound(const player::MpvEvent::FileEnd& end, std::optional<double> position,
                                     std::optional<double> duration);

// The sound profile (sound_events.cpp). The layout of the audio that plays,
// from "current-tracks/audio" (none when its codec passes through undecoded:
// listed in `spdif_codecs`, or "dts" with "dts-hd" listed) and from
// "audio-params" (none for an "spdif..." format).
std::optional<sound::SoundLayout> layout_of_audio_track(const base::JsonValue& track,
                                                        const std::vector<std::string>& spdif_codecs);
std::optional<sound::SoundLayout> layout_of_audio_params(const base::JsonValue& params);
// A profile the page sent since the last cycle, applied and kept.
void take_pending_sound(EventLoop& loop);
// No audio known until the new file's is: the filters go.
void sound_file_started(EventLoop& loop);
void sound_file_loaded(EventLoop& loop);
void sound_params_changed(EventLoop& loop, const base::JsonValue& params);
// The codecs passed through changed (`value`, as reported; not a text: read
// afresh from then on). The page's settings set them through the request
// thread while the profile sent with them reaches this thread at once, so
// the profile is applied again once mpv has the new list.
void sound_spdif_changed(EventLoop& loop, const base::JsonValue& value);
// The output refused the AC-3 stream of the encoder, if one is installed.
void sound_output_refused_ac3(EventLoop& loop);

// Upscaling (upscale_events.cpp): the page's switches, taken at each cycle
// start; a loaded file; the gamma of the video (an HDR one gives upscaling up
// for the file); the frame-drop check at each cycle end.
void upscale_cycle_start(EventLoop& loop);
void upscale_file_loaded(EventLoop& loop);
void upscale_colour_step(EventLoop& loop, const std::optional<std::string>& gamma);
void upscale_cycle_end(EventLoop& loop);

// The followed subtitle track's lines from mpv's secondary subtitle
// (subtitles/secondary_lines.cpp): a change of its watched text, and the
// stepped reading at each cycle end once its deadline has passed.
void take_secondary_text(EventLoop& loop, const base::JsonValue& value);
void read_secondary_lines(EventLoop& loop);
// A change of the primary subtitle's text: the line that plays, when the
// followed track is the primary one (mpv decodes no track as both).
void take_primary_text(EventLoop& loop, const base::JsonValue& value);

}  // namespace palomerine::core::embedded
