// dispatch_answers.h: the answers and log lines the dispatcher makes itself:
// "app-info", "video-output", "update-state" while updates are off, the
// "diagnostics" text and the page's own messages for the log. Pure values;
// any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/bridge/outbound.h"
#include "core/src/logs/secret_pieces.h"

namespace palomerine::app {

// The page's own messages are cut to this many characters (not bytes).
inline constexpr std::size_t kPageMessageMaxChars = 4000;

// The versions of the embedded player; none while no player runs.
struct PlayerVersions {
  std::optional<std::string> mpv;
  std::optional<std::string> ffmpeg;
  bool ac3_encoder = false;
};

core::bridge::Outbound app_info_answer(const PlayerVersions& versions);
core::bridge::Outbound video_output_answer();
core::bridge::Outbound updates_off_answer();

struct DiagnosticsInput {
  std::string system_line;  // the diagnostic line
  std::optional<std::string> web;
  std::optional<std::string> server;
  PlayerVersions versions;
  std::string log_path;
  std::string log_tail;  // the last lines of the log file
};
// The report's lines. The page's own values and the log's path stand as they
// are; the other lines are other programs' words (the system's, the
// libraries', and the log's, which may hold lines written before this
// process knew its proxies) and have `pieces` masked.
std::string diagnostics_text(const DiagnosticsInput& input,
                             const core::logs::SecretPieces& pieces = core::logs::proxy_secret_pieces());

// The first `max_chars` characters of `text` redacted for the log: redacted
// before the cut, so that a cut in an address hides no part of a secret, and
// only as far as the cut keeps it (core/src/logs/log_redaction.h), whatever
// the text's length.
std::string redacted_first_chars(std::string text, std::size_t max_chars);

}  // namespace palomerine::app
