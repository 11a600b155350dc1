// upscale_policy.cpp: the upscaling mode and the reasons to give it up.
#include "core/src/upscale/upscale_policy.h"

#include <utility>

#include "base/src/enum_names.h"
#include "base/src/number_text.h"

namespace palomerine::core::upscale {
namespace {

// Fewer frames than this say too little about the machine (a pause, a seek).
constexpr double kMinShownFrames = 30;
// One frame in five dropped: the shader costs more than the machine has.
constexpr double kDroppedPercent = 20;

constexpr auto kModeTexts = base::enum_rows<UpscaleMode>({{UpscaleMode::Off, "off"}, {UpscaleMode::Shader, "shader"}});

}  // namespace

std::string_view upscale_mode_text(UpscaleMode mode) { return base::EnumNames<kModeTexts>::name(mode); }

UpscaleState make_upscale_state(std::filesystem::path shader_path, UpscaleClock::time_point created) {
  UpscaleState state;
  state.shader_path = std::move(shader_path);
  // The time condition of frame_check_due holds from the start; the check still waits until the
  // mode is no longer Off.
  state.next_check = created;
  return state;
}

UpscaleMode wanted_upscale_mode(const UpscaleState& state) {
  // Giving up wins over the page's switch but leaves the switch as it is, so the shader is wanted
  // again once upscale_file_loaded clears the flag.
  if (state.off_for_this_file) return UpscaleMode::Off;
  return state.shader_wanted ? UpscaleMode::Shader : UpscaleMode::Off;
}

bool take_upscale_switches(UpscaleState& state, bool upscaling, bool super_resolution) {
  if (upscaling == state.shader_wanted && super_resolution == state.super_resolution_wanted) return false;
  state.shader_wanted = upscaling;
  state.super_resolution_wanted = super_resolution;
  return true;
}

void upscale_file_loaded(UpscaleState& state, UpscaleClock::time_point now) {
  state.off_for_this_file = false;
  state.last_drop_count = 0;
  state.last_position = 0;
  state.next_check = now + kDropCheckInterval;
}

// An empty optional equals neither text, so a missing gamma counts as not HDR.
bool is_hdr_gamma(const std::optional<std::string>& gamma) { return gamma == "pq" || gamma == "hlg"; }

// The exchange sets the flag and yields its old value: the first call for a file returns true, a
// repeated one false.
bool give_up_for_file(UpscaleState& state) { return !std::exchange(state.off_for_this_file, true); }

bool upscale_switched_on(const UpscaleState& state) { return state.shader_wanted || state.super_resolution_wanted; }

bool frame_check_due(const UpscaleState& state, UpscaleClock::time_point now) {
  return state.mode != UpscaleMode::Off && now >= state.next_check;
}

std::optional<std::string> check_frame_drops(UpscaleState& state, UpscaleClock::time_point now,
                                             const FrameReading& reading) {
  // Moved ahead before the numbers are looked at, so an incomplete reading also waits a full
  // interval. It keeps the old last values, and the next complete reading covers the longer span.
  state.next_check = now + kDropCheckInterval;
  if (!reading.drop_count || !reading.position || !reading.fps) return std::nullopt;
  // With 10 drops at 20 s before and 70 drops at 25 s now, at 24 fps, dropped is 60 and shown is 5
  // * 24 = 120. 60 * 100 = 6000 reaches 120 * 20 = 2400, so the result is "60 of 120 frames
  // dropped"; 24 drops would just have been enough.
  const double dropped = *reading.drop_count - state.last_drop_count;
  // Counted from the playback position, not the clock: a pause adds nothing, and a jump backwards
  // makes it negative, which fails the minimum below.
  const double shown = (*reading.position - state.last_position) * *reading.fps;
  state.last_drop_count = *reading.drop_count;
  state.last_position = *reading.position;
  // Written so that a NaN from mpv compares false and gives nothing up.
  if (!(shown >= kMinShownFrames) || !(dropped * 100 >= shown * kDroppedPercent)) return std::nullopt;
  // Tested after the last values were updated, so they stay current while no second reason is
  // reported for the same file.
  if (state.off_for_this_file) return std::nullopt;
  return base::plain_number_text(dropped) + " of " + base::fixed_number_text(shown, 0) + " frames dropped";
}

void count_drops_from(UpscaleState& state, UpscaleClock::time_point now, const FrameReading& reading) {
  state.next_check = now + kDropCheckInterval;
  state.last_drop_count = reading.drop_count.value_or(0);
  state.last_position = reading.position.value_or(0);
}

}  // namespace palomerine::core::upscale
