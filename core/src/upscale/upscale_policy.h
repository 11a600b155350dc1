// upscale_policy.h: when the embedded player runs its upscaling shader. The
// page's two switches choose it; an HDR video or a machine that cannot keep up
// gives it up until the next file. `UpscaleState` is made with the player and
// then belongs to "mpv-events" alone (no lock); the functions here only decide,
// `apply_upscale` (upscale_apply.h) brings mpv in line.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace palomerine::core::upscale {

inline constexpr std::string_view kUpscaleLogTarget = "palomerine_desktop_core::upscale";

using UpscaleClock = std::chrono::steady_clock;

// How often the frame drops are looked at while the shader runs, and how long
// after a file loads the first look comes (start-up stutter is not counted).
inline constexpr std::chrono::seconds kDropCheckInterval{5};

enum class UpscaleMode { Off, Shader };

// "off" or "shader", as the log lines write the mode.
std::string_view upscale_mode_text(UpscaleMode mode);

struct UpscaleState {
  std::filesystem::path shader_path;  // written once per run, never deleted
  UpscaleMode mode = UpscaleMode::Off;  // what mpv has applied
  UpscaleClock::time_point next_check;  // the next frame-drop check
  double last_drop_count = 0;           // "frame-drop-count" at the last check
  double last_position = 0;             // "time-pos" at the last check, seconds
  bool shader_written = false;          // during this run
  // The page's switches as last copied. Super resolution selects nothing on
  // this platform; it is kept so that a change of it is noticed like one of
  // the other.
  bool shader_wanted = false;
  bool super_resolution_wanted = false;
  bool off_for_this_file = false;  // given up (HDR, frame drops) until the next file
};

UpscaleState make_upscale_state(std::filesystem::path shader_path, UpscaleClock::time_point created);

// Off when given up for the file, else shader when the page wants it, else off.
UpscaleMode wanted_upscale_mode(const UpscaleState& state);

// Copies the page's switches; true when they differ from the copies, so that
// the caller applies the mode again.
bool take_upscale_switches(UpscaleState& state, bool upscaling, bool super_resolution);

// A new file has loaded: nothing is given up, the drop counts start over and
// the first check comes kDropCheckInterval later. The caller then applies.
void upscale_file_loaded(UpscaleState& state, UpscaleClock::time_point now);

// The gamma of an HDR video ("pq", "hlg"), which the shader would clip.
bool is_hdr_gamma(const std::optional<std::string>& gamma);

// Gives upscaling up for the playing file; false when it already was (the
// caller then does nothing more). The reason is logged only while one of the
// switches is on: otherwise nothing was given up in the user's eyes.
bool give_up_for_file(UpscaleState& state);
bool upscale_switched_on(const UpscaleState& state);

// The check is due: the shader runs and its time has come.
bool frame_check_due(const UpscaleState& state, UpscaleClock::time_point now);

// One frame-drop check, due or not: the next one moves kDropCheckInterval
// ahead and, when mpv gave all three numbers, they become the new last values.
// The reason to give up ("12 of 48 frames dropped") when one frame in five or
// more was dropped over at least 30 frames that should have shown.
struct FrameReading {
  std::optional<double> drop_count;  // "frame-drop-count"
  std::optional<double> position;    // "time-pos", seconds
  std::optional<double> fps;         // "estimated-vf-fps"
};
std::optional<std::string> check_frame_drops(UpscaleState& state, UpscaleClock::time_point now,
                                             const FrameReading& reading);

// The shader has just been switched on: only drops from now count against
// it, whatever the file dropped before (without it, or while it was given up
// and switched on again), and the first check comes kDropCheckInterval later.
// A number mpv does not give counts as 0.
void count_drops_from(UpscaleState& state, UpscaleClock::time_point now, const FrameReading& reading);

}  // namespace palomerine::core::upscale
