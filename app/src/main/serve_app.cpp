// serve_app.cpp: what the application answers itself, the folders it opens
// and the page's own log lines.
#include <tuple>
#include <utility>

#include "app/src/logging/log_tail.h"
#include "app/src/main/dispatch_answers.h"
#include "app/src/main/serve.h"
#include "base/src/log.h"
#include "core/src/embedded/player.h"

namespace palomerine::app {
namespace {

// The page's own messages are logged under this target.
constexpr std::string_view kPageTarget = "web";

PlayerVersions player_versions(const Call& call) {
  PlayerVersions versions;
  if (const core::embedded::Player* player = player_of(call)) {
    std::tie(versions.mpv, versions.ffmpeg) = core::embedded::clone_library_versions(*player);
    versions.ac3_encoder = player->ac3_encoder;
  }
  return versions;
}

void open_folder(const Call& call, const std::filesystem::path& folder) {
  if (call.context.open_outside) call.context.open_outside(path_text(folder));
}

// Redacted before the cut: an address cut in its middle no longer shows the
// log that it holds a secret.
void log_page_message(base::LogLevel level, std::string message) {
  if (!base::log_enabled(level)) return;
  base::log_message(level, kPageTarget, redacted_first_chars(std::move(message), kPageMessageMaxChars));
}

}  // namespace

void serve(const Call& call, Inbound::AppInfo&) { answer(call, app_info_answer(player_versions(call))); }
void serve(const Call& call, Inbound::VideoOutput&) { answer(call, video_output_answer()); }
void serve(const Call&, Inbound::Restart&) {}

void serve(const Call& call, Inbound::OpenMpvConfig&) {
  if (call.context.paths) open_folder(call, call.context.paths->mpv_config_dir);
}

void serve(const Call& call, Inbound::OpenLogs&) {
  if (call.context.paths) open_folder(call, call.context.paths->logs_dir);
}

void serve(const Call& call, Inbound::Diagnostics& request) {
  DiagnosticsInput input;
  input.system_line = call.context.describe_system ? call.context.describe_system() : std::string();
  input.web = std::move(request.web);
  input.server = std::move(request.server);
  input.versions = player_versions(call);
  if (call.context.paths) {
    input.log_path = path_text(call.context.paths->log_file);
    input.log_tail = logging::read_log_tail(call.context.paths->log_file);
  }
  answer(call, core::bridge::Outbound::Diagnostics{diagnostics_text(input)});
}

void serve(const Call&, Inbound::WebError& request) {
  log_page_message(base::LogLevel::Error, std::move(request.message));
}

void serve(const Call&, Inbound::Log& request) {
  log_page_message(request.level == core::bridge::LogLevel::Warn ? base::LogLevel::Warn : base::LogLevel::Info,
                   std::move(request.message));
}

}  // namespace palomerine::app
