/*
 * Builds answers from values the caller has already gathered. The report is put together line by
 * line, and a missing version or page value becomes empty text, so its line still appears.
 */
#include "app/src/main/dispatch_answers.h"

#include "base/src/program_version.h"
#include "base/src/utf8.h"
#include "core/src/logs/log_redaction.h"

namespace palomerine::app {

using core::bridge::Outbound;

Outbound app_info_answer(const PlayerVersions& versions) {
  return Outbound::AppInfo{std::string(base::program_version()), "linux", versions.mpv, versions.ffmpeg,
                           versions.ac3_encoder, false};
}

Outbound video_output_answer() { return Outbound::VideoOutput{{}, "mpv", "mpv"}; }

Outbound updates_off_answer() { return Outbound::UpdateState{"off", std::nullopt, std::nullopt, std::nullopt}; }

std::string diagnostics_text(const DiagnosticsInput& input, const core::logs::SecretPieces& pieces) {
  // The text is moved only when mask gives no value, so it is still whole while mask reads it.
  const auto words = [&](std::string text) { return pieces.mask(text).value_or(std::move(text)); };
  std::string text = words("Palomerine Desktop " + input.system_line) + "\n";
  text += "web=\"" + input.web.value_or("") + "\" server=\"" + input.server.value_or("") + "\"\n";
  text += words("mpv=\"" + input.versions.mpv.value_or("") + "\" ffmpeg=" + input.versions.ffmpeg.value_or("")) + "\n";
  text += "log=" + input.log_path + "\n";
  text += "\n";
  text += words(input.log_tail);
  return text;
}

// For a limit of 4000 the redactor is given 16000 bytes, enough for characters of any width; the
// second cut then counts characters, so narrow ones cannot exceed the limit.
std::string redacted_first_chars(std::string text, std::size_t max_chars) {
  // A character takes at most four bytes.
  return std::string(
      base::utf8_first_chars(core::logs::redact_message_head(std::move(text), 4 * max_chars).text, max_chars));
}

}  // namespace palomerine::app
