// upscale_events.cpp: what "mpv-events" does for upscaling: the page's
// switches at each cycle start, a new file, an HDR video and, while the shader
// runs, the machine's frame drops at each cycle end.
#include <string>

#include "base/src/log.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/player/event_loop.h"
#include "core/src/upscale/upscale_apply.h"

namespace palomerine::core::player {
namespace {

using upscale::kUpscaleLogTarget;

// Shared by the HDR and the frame-drop paths. When give_up_for_file returns false, nothing is
// logged or applied. Otherwise the state is applied even with upscaling switched off; only the log
// line depends on the switch.
void give_up_upscaling(EventLoop& loop, const std::string& reason) {
  if (!upscale::give_up_for_file(loop.upscale)) return;
  if (upscale::upscale_switched_on(loop.upscale)) LOG_INFO(kUpscaleLogTarget, "no upscaling for this file: " + reason);
  upscale::apply_upscale(loop.upscale, *loop.start.api);
}

// A failed read or a value of another type gives nothing rather than 0, so check_frame_drops can
// tell a missing reading from a real zero.
std::optional<double> read_number(const mpv::MpvApi& api, std::string_view name) {
  const std::optional<base::JsonValue> value = mpv::mpv_get_property(api, name, mpv::PropertyKind::Double);
  const double* number = value ? std::get_if<double>(&value->value) : nullptr;
  return number ? std::optional<double>(*number) : std::nullopt;
}

}  // namespace

void upscale_cycle_start(EventLoop& loop) {
  const PlayerSettings& settings = *loop.start.settings;
  // The settings are loaded afresh each cycle, but mpv is only touched when take_upscale_switches
  // returns true.
  if (upscale::take_upscale_switches(loop.upscale, settings.upscaling.load(), settings.super_resolution.load())) {
    upscale::apply_upscale(loop.upscale, *loop.start.api);
  }
}

void upscale_file_loaded(EventLoop& loop) {
  // The state has to take in the new file first, because apply_upscale works from loop.upscale.
  upscale::upscale_file_loaded(loop.upscale, upscale::UpscaleClock::now());
  upscale::apply_upscale(loop.upscale, *loop.start.api);
}

void upscale_colour_step(EventLoop& loop, const std::optional<std::string>& gamma) {
  if (upscale::is_hdr_gamma(gamma)) give_up_upscaling(loop, "HDR");
}

void upscale_cycle_end(EventLoop& loop) {
  // One time serves both the due check and the drop check, so they judge the same moment.
  const upscale::UpscaleClock::time_point now = upscale::UpscaleClock::now();
  // Leaving here spares mpv the three property reads on cycles where no check is due.
  if (!upscale::frame_check_due(loop.upscale, now)) return;
  const mpv::MpvApi& api = *loop.start.api;
  const upscale::FrameReading reading{read_number(api, "frame-drop-count"), read_number(api, "time-pos"),
                                      read_number(api, "estimated-vf-fps")};
  if (std::optional<std::string> reason = upscale::check_frame_drops(loop.upscale, now, reading)) {
    give_up_upscaling(loop, *reason);
  }
}

}  // namespace palomerine::core::player
