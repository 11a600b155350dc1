// playing_summary.cpp: the summary line.
#include "core/src/embedded/playing_summary.h"

#include <cstdint>

#include "base/src/number_text.h"
#include "base/src/saturating_cast.h"
#include "core/src/embedded/video_colour.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/player/json_fields.h"

namespace palomerine::core::embedded {
namespace {

// Stands for a missing value in the line, so that a field read with details is not blank.
constexpr char kNone[] = "none";

// A non-empty string property, else nothing.
std::optional<std::string> read_text(const mpv::MpvApi& api, std::string_view name) {
  const std::optional<base::JsonValue> value = mpv::mpv_get_property(api, name, mpv::PropertyKind::String);
  return value ? player::json_filled_text(&*value) : std::nullopt;
}

// For fields that must show something; width and height use read_text directly, because their
// absence removes the size from the line.
std::string text_or_none(const mpv::MpvApi& api, std::string_view name) {
  return read_text(api, name).value_or(kNone);
}

// Pads to two places: 7 gives "07", 42 gives "42". Callers pass remainders of 60, so a third digit
// does not occur here.
std::string two_digits(std::uint64_t value) { return (value < 10 ? "0" : "") + base::integer_text(value); }

// "<gamma>/<primaries>" of the parameters `params` ("video-params"), read as
// one value, each "none" when unreadable, not a string or empty.
std::string read_colour_params(const mpv::MpvApi& api, std::string_view params) {
  const ColourParams colour = read_video_colour(api, params);
  return colour.gamma.value_or(kNone) + "/" + colour.primaries.value_or(kNone);
}

}  // namespace

std::string duration_text(std::optional<double> seconds) {
  if (!seconds) return "unknown";
  // A plain cast of a negative, NaN or huge double to an integer would be undefined behaviour; the
  // saturating one also drops the fraction.
  const std::uint64_t s = base::saturating_cast<std::uint64_t>(*seconds);
  // 3725.9 becomes 3725 seconds: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "1:02:05".
  // Hours are neither padded nor wrapped at 24.
  return base::integer_text(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
}

std::string playing_summary_text(const PlayingSummary& summary) {
  std::string size;
  if (summary.width && summary.height) size = " size=" + *summary.width + "x" + *summary.height;
  return "playing video=" + summary.video_format + size + " hwdec=" + summary.hwdec + " colour=" + summary.colour +
         " output=" + summary.output_colour + " peak=" + summary.peak + " audio=" + summary.audio_codec +
         " channels=" + summary.channels + " duration=" + summary.duration;
}

PlayingSummary read_playing_summary(const mpv::MpvApi& api, bool details) {
  PlayingSummary summary;
  summary.width = read_text(api, "width");
  summary.height = read_text(api, "height");
  std::optional<double> duration;
  // Stays empty when the read fails or the value holds no double, which duration_text then shows
  // as "unknown".
  if (std::optional<base::JsonValue> value = mpv::mpv_get_property(api, "duration", mpv::PropertyKind::Double)) {
    if (const double* number = std::get_if<double>(&value->value)) duration = *number;
  }
  summary.duration = duration_text(duration);
  // The remaining fields stay empty strings here, not "none", so a summary read without details is
  // not fit for the full line.
  if (!details) return summary;

  // One flag picks the source of both the output colour and the peak, so the two describe the same
  // stage of the output.
  const bool target_params = api.compat().video_target_params;
  summary.video_format = text_or_none(api, "video-format");
  summary.hwdec = text_or_none(api, "hwdec-current");
  summary.colour = read_colour_params(api, "video-params");
  summary.output_colour = read_colour_params(api, target_params ? "video-target-params" : "video-out-params");
  summary.peak = target_params ? text_or_none(api, "video-target-params/max-luma") : kNone;
  summary.audio_codec = text_or_none(api, "audio-codec-name");
  summary.channels = text_or_none(api, "audio-params/channel-count");
  return summary;
}

}  // namespace palomerine::core::embedded
