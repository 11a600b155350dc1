// upscale_events.cpp: what "mpv-events" does for upscaling: the page's
// switches at each cycle start, a new file, an HDR video and, while the shader
// runs, the machine's frame drops at each cycle end.
#include <string>

#include "base/src/log.h"
#include "core/src/embedded/event_loop.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/upscale/upscale_apply.h"

namespace palomerine::core::embedded {
namespace {

using upscale::kUpscaleLogTarget;

std::optional<double> read_number(const mpv::MpvApi& api, std::string_view name) {
  const std::optional<base::JsonValue> value = mpv::mpv_get_property(api, name, mpv::PropertyKind::Double);
  const double* number = value ? std::get_if<double>(&value->value) : nullptr;
  return number ? std::optional<double>(*number) : std::nullopt;
}

upscale::FrameReading read_frames(const mpv::MpvApi& api) {
  return {read_number(api, "frame-drop-count"), read_number(api, "time-pos"), read_number(api, "estimated-vf-fps")};
}

// Brings mpv in line; a shader switched on here is judged by the drops from now on.
void apply(EventLoop& loop) {
  const mpv::MpvApi& api = *loop.start.api;
  const upscale::UpscaleMode before = loop.upscale.mode;
  upscale::apply_upscale(loop.upscale, api);
  if (before == upscale::UpscaleMode::Off && loop.upscale.mode == upscale::UpscaleMode::Shader) {
    upscale::count_drops_from(loop.upscale, upscale::UpscaleClock::now(), read_frames(api));
  }
}

void give_up_upscaling(EventLoop& loop, const std::string& reason) {
  if (!upscale::give_up_for_file(loop.upscale)) return;
  if (upscale::upscale_switched_on(loop.upscale)) LOG_INFO(kUpscaleLogTarget, "no upscaling for this file: " + reason);
  apply(loop);
}

}  // namespace

void upscale_cycle_start(EventLoop& loop) {
  const player::PlayerSettings& settings = *loop.start.settings;
  if (upscale::take_upscale_switches(loop.upscale, settings.upscaling.load(), settings.super_resolution.load())) {
    apply(loop);
  }
}

void upscale_file_loaded(EventLoop& loop) {
  // libmpv hands out property changes before queued events, so the new
  // file's HDR colour may have been seen (and upscaling given up) before its
  // load: the colour is read again here, so such a file never gets the shader back.
  const bool hdr = upscale::is_hdr_gamma(read_video_colour(*loop.start.api, "video-params").gamma);
  const bool given_up = loop.upscale.off_for_this_file;
  upscale::upscale_file_loaded(loop.upscale, upscale::UpscaleClock::now());
  if (hdr && given_up) {
    loop.upscale.off_for_this_file = true;
  } else if (hdr) {
    give_up_upscaling(loop, "HDR");
  }
  apply(loop);
}

void upscale_colour_step(EventLoop& loop, const std::optional<std::string>& gamma) {
  if (upscale::is_hdr_gamma(gamma)) give_up_upscaling(loop, "HDR");
}

void upscale_cycle_end(EventLoop& loop) {
  const upscale::UpscaleClock::time_point now = upscale::UpscaleClock::now();
  if (!upscale::frame_check_due(loop.upscale, now)) return;
  if (std::optional<std::string> reason = upscale::check_frame_drops(loop.upscale, now, read_frames(*loop.start.api))) {
    give_up_upscaling(loop, *reason);
  }
}

}  // namespace palomerine::core::embedded
