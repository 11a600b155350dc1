#include "app/src/main/dispatch.h"

#include <array>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "app/src/logging/log_tail.h"
#include "app/src/main/dispatch_answers.h"
#include "app/src/shell/event_script.h"
#include "base/src/log.h"
#include "base/src/utf8.h"
#include "core/src/bridge/subtitle_store.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/player/playback_handlers.h"

namespace palomerine::app {
namespace {

using core::bridge::Inbound;
using core::bridge::Outbound;
using shell::ShellCommand;

constexpr std::string_view kTarget = "palomerine_desktop";
constexpr std::string_view kPageTarget = "web";

// What a request waiting for a service this build does not run yet answers.
// Each text names the missing service, so the page can tell the user.
constexpr std::string_view kNoPlayer = "the video player is not available yet";
constexpr std::string_view kNoExternal = "external players are not available yet";
constexpr std::string_view kNoThumbnails = "seek previews are not available yet";
constexpr std::string_view kNoDownloads = "downloads are not available yet";
constexpr std::string_view kNoPresence = "now-playing integrations are not available yet";
constexpr std::string_view kNoLicences = "the licence list is not available yet";

std::string path_text(const std::filesystem::path& path) { return base::to_valid_utf8(path.native()); }

struct Call {
  Inbound::Value& value;
  const DispatchContext& context;
  std::string_view tag;
};

void unavailable(const Call& call, std::string_view what) {
  report_error(call.context.post, std::string(call.tag) + ": " + std::string(what));
}

template <class Request>
Request& body(const Call& call) {
  return std::get<Request>(call.value);
}

using core::player::Player;

// The embedded player, or null when the slot is empty (before start-up ends,
// after the close path, or in a context without one).
Player* player_of(const Call& call) {
  const auto& slot = call.context.player;
  return slot ? slot->get() : nullptr;
}

const core::downloads::DownloadsShared& downloads_of(const Call& call) {
  // No downloads manager yet: nothing has been downloaded.
  static const core::downloads::DownloadsShared kNone;
  return call.context.downloads ? *call.context.downloads : kNone;
}

void report_failure(const Call& call, const base::Failure& failure) {
  if (failure) report_error(call.context.post, std::string(call.tag) + ": " + *failure);
}

// The embedded player's part of each request; run only while a player exists.
void play_load(const Call& call, Player& player) {
  report_failure(call, core::player::player_load(player, body<Inbound::PlayerLoad>(call).options, downloads_of(call)));
}
void play_stop(const Call&, Player& player) { core::player::player_stop(player); }
void play_unqueue(const Call&, Player& player) { core::player::player_unqueue(player); }
void play_set(const Call& call, Player& player) {
  report_failure(call, core::player::player_set(player, body<Inbound::PlayerSet>(call).changes));
}
void play_seek(const Call& call, Player& player) {
  core::player::player_seek(player, body<Inbound::PlayerSeek>(call).position_ms);
}
void play_subtitle_add(const Call& call, Player& player) {
  const auto& r = body<Inbound::PlayerSubtitleAdd>(call);
  report_failure(call,
                 core::player::player_subtitle_add(player, r.url, r.title, r.language, r.replace, downloads_of(call)));
}
void play_stats_overlay(const Call& call, Player& player) {
  report_failure(call, core::player::player_stats_overlay(player, body<Inbound::PlayerStatsOverlay>(call).page));
}
void play_style(const Call& call, Player& player) {
  report_failure(call, core::player::apply_subtitle_style(player, body<Inbound::PlayerStyle>(call).style));
}
void play_settings(const Call& call, Player& player) {
  core::player::apply_player_settings(player, body<Inbound::PlayerSettings>(call).settings);
}
void play_key(const Call& call, Player& player) {
  report_failure(call, core::player::player_key(player, body<Inbound::PlayerKey>(call).key));
}
void play_audio_devices(const Call&, Player& player) {
  core::player::request_channel_send(player, core::player::PlayerRequest::AudioDevices{});
}

// Requests for the embedded player alone: dropped without a word when none runs.
template <void (*Serve)(const Call&, Player&)>
void with_player(const Call& call) {
  if (Player* player = player_of(call)) Serve(call, *player);
}

// Requests with "external" go to the external player when it is set.
template <class Request, void (*Serve)(const Call&, Player&)>
void player_or_external(const Call& call) {
  if (body<Request>(call).external) return unavailable(call, kNoExternal);
  with_player<Serve>(call);
}

void no_player(const Call& call) { unavailable(call, kNoPlayer); }
void no_external(const Call& call) { unavailable(call, kNoExternal); }
void no_downloads(const Call& call) { unavailable(call, kNoDownloads); }
void no_presence(const Call& call) { unavailable(call, kNoPresence); }

void post(const Call& call, ShellCommand command) {
  if (call.context.post) call.context.post(std::move(command));
}

template <class Command>
void post_plain(const Call& call) {
  post(call, Command{});
}

void serve_subtitle_index(const Call& call) {
  // With no player the page learns that no index is coming.
  send_event(call.context.post, Outbound::PlayerSubtitleIndex{std::nullopt});
}

void serve_thumbnail(const Call& call) { unavailable(call, kNoThumbnails); }

void serve_sync(const Call& call) {
  if (body<Inbound::PlayerSync>(call).external) return no_external(call);
  post(call, ShellCommand::Sync{});
}

void serve_subtitle_file(const Call& call) {
  auto& request = body<Inbound::SubtitleFile>(call);
  const std::string short_title = first_chars(request.name, 200);
  if (!call.context.paths) return;
  auto stored = core::bridge::store_subtitle_file(call.context.paths->subtitles_dir, request.name, request.data);
  if (!stored.has_value()) {
    report_error(call.context.post, "subtitle file " + short_title + ": " + stored.error());
    return;
  }
  if (request.external) return unavailable(call, kNoExternal);
  if (Player* player = player_of(call)) core::player::player_add_subtitle_file(*player, stored.value(), short_title);
}

void serve_external_choose(const Call& call) {
  const auto& request = body<Inbound::ExternalChoose>(call);
  if (request.player != "mpv") {
    LOG_WARN(kTarget, "external-choose: unknown player " + request.player);
    return;
  }
  no_external(call);
}

void serve_external_open(const Call& call) {
  const auto& request = body<Inbound::ExternalOpen>(call);
  if (request.player != "mpv") {
    LOG_WARN(kTarget, "external-open: unknown player " + request.player);
    return;
  }
  no_external(call);
}

void serve_fullscreen(const Call& call) { post(call, ShellCommand::Fullscreen{body<Inbound::Fullscreen>(call).value}); }
void serve_pip(const Call& call) { post(call, ShellCommand::Pip{body<Inbound::Pip>(call).value}); }

void serve_frame(const Call& call) {
  auto& frame = body<Inbound::PlayerFrame>(call).frame;
  if (Player* player = player_of(call); player && player->api) {
    // Refused at once only when mpv is going away; the frame still moves.
    (void)core::player::set_sub_visibility(*player->api, frame && !frame->subtitles ? "no" : "yes");
  }
  post(call, ShellCommand::Frame{std::move(frame)});
}

void serve_window_resize(const Call& call) {
  const std::string& edge = body<Inbound::WindowResize>(call).edge;
  if (edge == "n") return post(call, ShellCommand::WindowResize{shell::WindowEdge::North});
  if (edge == "ne") return post(call, ShellCommand::WindowResize{shell::WindowEdge::NorthEast});
  if (edge == "nw") return post(call, ShellCommand::WindowResize{shell::WindowEdge::NorthWest});
  LOG_WARN(kTarget, "window-resize: unknown edge " + edge);
}

void serve_window_buttons(const Call& call) {
  post(call, ShellCommand::WindowButtons{body<Inbound::WindowButtons>(call).visible});
}

PlayerVersions player_versions(const Call& call) {
  PlayerVersions versions;
  if (const Player* player = player_of(call)) {
    std::tie(versions.mpv, versions.ffmpeg) = core::player::clone_library_versions(*player);
    versions.ac3_encoder = player->ac3_encoder;
  }
  return versions;
}

void serve_app_info(const Call& call) { send_event(call.context.post, app_info_answer(player_versions(call))); }
void serve_video_output(const Call& call) { send_event(call.context.post, video_output_answer()); }
void serve_nothing(const Call&) {}

void open_folder(const Call& call, const std::filesystem::path& folder) {
  if (call.context.open_outside) call.context.open_outside(path_text(folder));
}

void serve_open_mpv_config(const Call& call) {
  if (call.context.paths) open_folder(call, call.context.paths->mpv_config_dir);
}

void serve_open_logs(const Call& call) {
  if (call.context.paths) open_folder(call, call.context.paths->logs_dir);
}

void serve_diagnostics(const Call& call) {
  auto& request = body<Inbound::Diagnostics>(call);
  DiagnosticsInput input;
  input.system_line = call.context.describe_system ? call.context.describe_system() : std::string();
  input.web = std::move(request.web);
  input.server = std::move(request.server);
  input.versions = player_versions(call);
  if (call.context.paths) {
    input.log_path = path_text(call.context.paths->log_file);
    input.log_tail = logging::read_log_tail(call.context.paths->log_file);
  }
  send_event(call.context.post, Outbound::Diagnostics{diagnostics_text(input)});
}

void serve_licences(const Call& call) { unavailable(call, kNoLicences); }

// This build runs no updates service: updates are off.
void serve_update_check(const Call& call) { send_event(call.context.post, updates_off_answer()); }

void serve_web_error(const Call& call) {
  if (!base::log_enabled(base::LogLevel::Error)) return;
  base::log_message(base::LogLevel::Error, kPageTarget, cut_page_message(body<Inbound::WebError>(call).message));
}

void serve_log(const Call& call) {
  const auto& request = body<Inbound::Log>(call);
  const base::LogLevel level =
      request.level == core::bridge::LogLevel::Warn ? base::LogLevel::Warn : base::LogLevel::Info;
  if (!base::log_enabled(level)) return;
  base::log_message(level, kPageTarget, cut_page_message(request.message));
}

void serve_download_control(const Call& call) {
  const std::string& action = body<Inbound::DownloadControl>(call).action;
  if (action != "pause" && action != "resume" && action != "retry") {
    LOG_WARN(kTarget, "download-control: unknown action " + action);
    return;
  }
  no_downloads(call);
}

struct DispatchRow {
  std::string_view tag;
  void (*serve)(const Call&);
};

// One row per request, in the order of the requests. A row whose service is
// not running in this build answers the page with an "error" event naming it.
constexpr DispatchRow kRows[] = {
    {"player-load", player_or_external<Inbound::PlayerLoad, play_load>},
    {"player-stop", player_or_external<Inbound::PlayerStop, play_stop>},
    {"player-unqueue", player_or_external<Inbound::PlayerUnqueue, play_unqueue>},
    {"player-set", player_or_external<Inbound::PlayerSet, play_set>},
    {"player-seek", player_or_external<Inbound::PlayerSeek, play_seek>},
    {"player-subtitle-add", player_or_external<Inbound::PlayerSubtitleAdd, play_subtitle_add>},
    {"player-style", with_player<play_style>},
    {"player-stats-overlay", player_or_external<Inbound::PlayerStatsOverlay, play_stats_overlay>},
    {"player-subtitle-lines", no_player},
    {"player-subtitle-index", serve_subtitle_index},
    {"player-thumbnail", serve_thumbnail},
    {"player-sync", serve_sync},
    {"player-settings", with_player<play_settings>},
    {"player-key", with_player<play_key>},
    {"youtube-resolve", no_player},
    {"audio-devices", with_player<play_audio_devices>},
    {"subtitle-file", serve_subtitle_file},
    {"external-players", no_external},
    {"external-choose", serve_external_choose},
    {"external-open", serve_external_open},
    {"external-close", no_external},
    {"fullscreen", serve_fullscreen},
    {"pip", serve_pip},
    {"player-frame", serve_frame},
    {"minimize", post_plain<ShellCommand::Minimize>},
    {"close", post_plain<ShellCommand::Close>},
    {"window-drag", post_plain<ShellCommand::WindowDrag>},
    {"window-resize", serve_window_resize},
    {"window-maximize", post_plain<ShellCommand::WindowMaximize>},
    {"window-state", post_plain<ShellCommand::WindowState>},
    {"window-buttons", serve_window_buttons},
    {"app-info", serve_app_info},
    {"video-output", serve_video_output},
    {"restart", serve_nothing},
    {"open-mpv-config", serve_open_mpv_config},
    {"open-logs", serve_open_logs},
    {"diagnostics", serve_diagnostics},
    {"licenses", serve_licences},
    {"update-check", serve_update_check},
    {"update-apply", serve_nothing},  // updates are off
    {"web-error", serve_web_error},
    {"log", serve_log},
    {"presence", no_presence},
    {"discord-check", no_presence},
    {"now-playing", no_presence},
    {"links-ready", post_plain<ShellCommand::LinksReady>},
    {"download-add", no_downloads},
    {"download-control", serve_download_control},
    {"download-remove", no_downloads},
    {"download-list", no_downloads},
    {"download-folder", no_downloads},
    {"download-open", no_downloads},
    {"download-config", no_downloads},
};
static_assert(std::size(kRows) == std::variant_size_v<Inbound::Value>);

}  // namespace

void send_event(const shell::ShellCommandSink& post, const Outbound& event) {
  if (post) post(ShellCommand::EvalScript{shell::event_script(event)});
}

void report_error(const shell::ShellCommandSink& post, std::string message) {
  LOG_WARN(kTarget, message);
  send_event(post, Outbound::Error{std::move(message)});
}

void dispatch_inbound(Inbound request, const DispatchContext& context) {
  const std::size_t index = request.value.index();
  if (index >= std::size(kRows)) return;
  kRows[index].serve(Call{request.value, context, kRows[index].tag});
}

std::string_view dispatch_row_tag(std::size_t index) { return index < std::size(kRows) ? kRows[index].tag : ""; }
std::size_t dispatch_row_count() { return std::size(kRows); }

}  // namespace palomerine::app
