// file_events.cpp: what the embedded player does itself as a file starts,
// loads, begins playing and ends (its hooks of event_face.h), before the
// page hears of it.
#include <mutex>
#include <string>
#include <vector>

#include "base/src/log.h"
#include "base/src/number_text.h"
#include "core/src/embedded/dovi_probe.h"
#include "core/src/embedded/event_loop.h"
#include "core/src/embedded/playing_summary.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/player/event_handlers.h"
#include "core/src/player/json_fields.h"
#include "core/src/player/player_log.h"

namespace palomerine::core::embedded {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// mpv's format filter, told to drop Dolby Vision metadata so that the base
// layer shows as plain HDR10 (or SDR).
constexpr char kDoviFilter[] = "@palomerine-dovi:format=dolbyvision=no";
constexpr char kDoviLabel[] = "@palomerine-dovi";
// Profile 5 has no backward-compatible base layer: without its metadata the
// picture would show in wrong colours, so it is never filtered.
constexpr char kProfileWithoutBaseLayer[] = "5";

bool is_http(std::string_view address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// The address and request headers by which the playing file can be read: the
// page's headers go with the file the page loaded; another http(s) address
// (an appended file) goes without. Anything else is left alone.
std::optional<std::pair<std::string, Headers>> playing_file(const EventLoop& loop) {
  const std::optional<base::JsonValue> path = mpv::mpv_get_property(*loop.start.api, "path", mpv::PropertyKind::String);
  const std::optional<std::string> address = path ? player::json_filled_text(&*path) : std::nullopt;
  if (!address) return std::nullopt;
  {
    SubtitleIndexState& state = *loop.start.subtitle_index;
    std::lock_guard lock(state.mutex);
    const std::optional<SubtitleSource>& source = state.fields.source;
    if (source && source->url == *address) return std::make_pair(*address, source->headers);
  }
  if (is_http(*address)) return std::make_pair(*address, Headers{});
  return std::nullopt;
}

// The Dolby Vision profile of the video that plays, as text ("8"); nothing
// when it has none or it cannot be known.
std::optional<std::string> dovi_profile(const EventLoop& loop) {
  const mpv::MpvApi& api = *loop.start.api;
  if (api.compat().dolby_vision_profile) {
    std::optional<base::JsonValue> value =
        mpv::mpv_get_property(api, "current-tracks/video/dolby-vision-profile", mpv::PropertyKind::String);
    if (!value || !value->as_string()) return std::nullopt;
    return *value->as_string();
  }
  // This libmpv does not say; the file does, when it has a video track.
  if (!mpv::mpv_get_property(api, "current-tracks/video/id", mpv::PropertyKind::String)) return std::nullopt;
  std::optional<std::pair<std::string, Headers>> file = playing_file(loop);
  if (!file) return std::nullopt;
  const std::optional<std::uint8_t> profile = read_file_dovi_profile(file->first, std::move(file->second));
  LOG_DEBUG(player::kPlayerLogTarget,
            "Dolby Vision profile from the file: " + (profile ? base::integer_text(*profile) : std::string("none")));
  if (!profile) return std::nullopt;
  return base::integer_text(*profile);
}

// With the page's Dolby Vision switch off, a file that carries Dolby Vision
// metadata plays without it; the filter of the previous file goes first.
void apply_dovi_filter(EventLoop& loop) {
  const mpv::MpvApi& api = *loop.start.api;
  if (loop.dovi_filter_added) {
    const std::vector<std::string> remove = {"vf", "remove", kDoviLabel};
    (void)mpv::mpv_run_command(api, remove);
  }
  loop.dovi_filter_added = false;
  if (loop.start.settings->dovi_enabled.load()) return;
  const std::optional<std::string> profile = dovi_profile(loop);
  if (!profile || profile->empty() || *profile == kProfileWithoutBaseLayer) return;
  const std::vector<std::string> add = {"vf", "add", kDoviFilter};
  if (base::Failure failure = mpv::mpv_run_command(api, add)) {
    LOG_WARN(player::kPlayerLogTarget, std::string("mpv vf add ") + kDoviFilter + ": " + *failure);
    return;
  }
  loop.dovi_filter_added = true;
}

std::optional<std::string> read_text(const mpv::MpvApi& api, std::string_view name) {
  std::optional<base::JsonValue> value = mpv::mpv_get_property(api, name, mpv::PropertyKind::String);
  if (!value || !value->as_string()) return std::nullopt;
  return *value->as_string();
}

// A load whose subtitle mode this libmpv could not carry: the track that a
// newer libmpv would have chosen, now that the file's tracks are known.
void choose_deferred_subtitle(const EventLoop& loop) {
  if (!loop.start.subtitle_fallbacks) return;
  const mpv::MpvApi& api = *loop.start.api;
  const std::optional<std::string> path = read_text(api, "path");
  if (!path) return;
  const std::optional<SubtitleFallback> note = take_subtitle_fallback(*loop.start.subtitle_fallbacks, *path);
  if (!note) return;
  const base::JsonValue tracks =
      mpv::mpv_get_property(api, "track-list", mpv::PropertyKind::Json).value_or(base::JsonValue{});
  const std::optional<std::string> choice =
      fallback_subtitle_choice(*note, tracks, read_text(api, "sid"), read_text(api, "current-tracks/audio/lang"));
  if (!choice) return;
  if (base::Failure failure = mpv::mpv_set_property(api, "sid", *choice)) {
    LOG_WARN(player::kPlayerLogTarget, "mpv sid=" + *choice + ": " + *failure);
  }
}

// Re-reads the chosen track so that the page learns the choice libmpv made
// for the new file even when the property kept its text ("auto").
void resend_track_choice(EventLoop& loop, std::string_view name) {
  std::optional<base::JsonValue> value = mpv::mpv_get_property(*loop.start.api, name, mpv::PropertyKind::String);
  if (value) player::send_property(loop, name, *value);
}

}  // namespace

bool played_to_the_end_without_sound(const player::MpvEvent::FileEnd& end, std::optional<double> position,
                                     std::optional<double> duration) {
  if (end.reason != player::EndReason::Error || end.error_code != MPV_ERROR_AO_INIT_FAILED || !position || !duration)
    return false;
  return *position >= *duration - kEndSlackSeconds;
}

const player::PlayerKind& EventLoop::kind() const { return player::kEmbeddedPlayer; }

void EventLoop::send(bridge::Outbound event) const {
  bridge::send_to_sink(start.sink, std::move(event));
}

void EventLoop::on_file_start() {
  failure_cause.reset();
  file_position.reset();
  file_duration.reset();
  {
    SubtitleIndexState& state = *start.subtitle_index;
    std::lock_guard lock(state.mutex);
    state.fields.sent_lines.clear();
  }
  sound_file_started(*this);
  summary_logged = false;
}

void EventLoop::on_file_loaded() {
  apply_dovi_filter(*this);
  upscale_file_loaded(*this);
  sound_file_loaded(*this);
  choose_deferred_subtitle(*this);
  resend_track_choice(*this, "aid");
  resend_track_choice(*this, "sid");
}

void EventLoop::on_file_end(player::MpvEvent::FileEnd& end) {
  collect_pending_log(*this);
  mpv::flush_log_repeats(log_repeats);
  if (played_to_the_end_without_sound(end, file_position, file_duration)) {
    LOG_WARN(player::kPlayerLogTarget, "played to the end without sound: " + *end.error);
    end = {player::EndReason::Eof, std::nullopt};
  }
}

std::optional<std::string> EventLoop::take_end_cause() { return std::exchange(failure_cause, std::nullopt); }

void EventLoop::on_restart() {
  if (!summary_logged) {
    const bool details = base::log_enabled(base::LogLevel::Info);
    const PlayingSummary summary = read_playing_summary(*start.api, details);
    if (details) LOG_INFO(player::kPlayerLogTarget, playing_summary_text(summary));
  }
  summary_logged = true;
}

}  // namespace palomerine::core::embedded
