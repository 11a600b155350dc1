// serve.h: one serve function per request type, called by dispatch_inbound
// with the request's body (its owned fields may be moved out), and the few
// helpers they share. The functions are grouped by the service that answers
// them, one file each. A downloads request without the downloads manager
// answers the page with an "error" event naming it; what a player request
// does without the player it names is said in serve_player.cpp.
// Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/src/logging/log_targets.h"
#include "app/src/main/dispatch.h"
#include "base/src/path_text.h"
#include "base/src/result.h"

namespace palomerine::core::embedded {
class Player;
}
namespace palomerine::core::player {
class PlayerFace;
}
namespace palomerine::core::downloads {
struct DownloadsShared;
}

namespace palomerine::app {

// One request being served.
struct Call {
  const DispatchContext& context;
  std::string_view tag;  // the request's tag, "player-load"
};

// A failure text of a handler goes to the page and the log after the tag:
// "player-set: " + text. Nothing happens on success.
void report_failure(const Call& call, const base::Failure& failure);
// `what` names the service that is not running: "downloads are not available yet".
void report_unavailable(const Call& call, std::string_view what);
void post(const Call& call, shell::ShellCommand command);
void answer(const Call& call, const core::bridge::Outbound& event);
// The services of the run; an empty record when the context has none.
const services::Services& services_of(const Call& call);
// The embedded player, or null when the slot is empty (before start-up
// ends, after the close path, or in a context without one).
core::embedded::Player* player_of(const Call& call);
// The player a request names: with "external" true the external players'
// record (whether or not the embedded player runs), else the embedded
// player; null when that one is not there.
core::player::PlayerFace* player_for(const Call& call, bool external);
// What the downloads manager knows of finished files; empty while it does not run.
const core::downloads::DownloadsShared& downloads_shared_of(const Call& call);
using base::path_text;

using core::bridge::Inbound;

// serve_player.cpp: the player requests. Those that carry "external" go to
// the player it names (player_for), the others to the embedded player.
void serve(const Call& call, Inbound::PlayerLoad& request);
void serve(const Call& call, Inbound::PlayerStop& request);
void serve(const Call& call, Inbound::PlayerUnqueue& request);
void serve(const Call& call, Inbound::PlayerSet& request);
void serve(const Call& call, Inbound::PlayerSeek& request);
void serve(const Call& call, Inbound::PlayerSubtitleAdd& request);
void serve(const Call& call, Inbound::PlayerStyle& request);
void serve(const Call& call, Inbound::PlayerStatsOverlay& request);
void serve(const Call& call, Inbound::PlayerSubtitleLines& request);
void serve(const Call& call, Inbound::PlayerSubtitleIndex& request);
void serve(const Call& call, Inbound::PlayerSync& request);
void serve(const Call& call, Inbound::PlayerSettings& request);
void serve(const Call& call, Inbound::PlayerKey& request);
void serve(const Call& call, Inbound::AudioDevices& request);
void serve(const Call& call, Inbound::SubtitleFile& request);

// serve_thumbnails.cpp: seek previews of the playing video.
void serve(const Call& call, Inbound::PlayerThumbnail& request);

// serve_trailers.cpp: trailer addresses.
void serve(const Call& call, Inbound::YoutubeResolve& request);

// serve_external.cpp: the external players.
void serve(const Call& call, Inbound::ExternalPlayers& request);
void serve(const Call& call, Inbound::ExternalChoose& request);
void serve(const Call& call, Inbound::ExternalOpen& request);
void serve(const Call& call, Inbound::ExternalClose& request);

// serve_window.cpp: the window, the video area's frame and deep links.
void serve(const Call& call, Inbound::Fullscreen& request);
void serve(const Call& call, Inbound::Pip& request);
void serve(const Call& call, Inbound::PlayerFrame& request);
void serve(const Call& call, Inbound::Minimize& request);
void serve(const Call& call, Inbound::Close& request);
void serve(const Call& call, Inbound::WindowDrag& request);
void serve(const Call& call, Inbound::WindowResize& request);
void serve(const Call& call, Inbound::WindowMaximize& request);
void serve(const Call& call, Inbound::WindowState& request);
void serve(const Call& call, Inbound::WindowButtons& request);
void serve(const Call& call, Inbound::LinksReady& request);

// serve_app.cpp: what the application answers itself, folders it opens and
// the page's own log lines.
void serve(const Call& call, Inbound::AppInfo& request);
void serve(const Call& call, Inbound::VideoOutput& request);
void serve(const Call& call, Inbound::Restart& request);
void serve(const Call& call, Inbound::OpenMpvConfig& request);
void serve(const Call& call, Inbound::OpenLogs& request);
void serve(const Call& call, Inbound::Diagnostics& request);
void serve(const Call& call, Inbound::WebError& request);
void serve(const Call& call, Inbound::Log& request);

// serve_licences.cpp: the licence list.
void serve(const Call& call, Inbound::Licenses& request);

// serve_updates.cpp: update checks and their application.
void serve(const Call& call, Inbound::UpdateCheck& request);
void serve(const Call& call, Inbound::UpdateApply& request);

// serve_presence.cpp: the chat client's presence.
void serve(const Call& call, Inbound::Presence& request);
void serve(const Call& call, Inbound::DiscordCheck& request);

// serve_now_playing.cpp: what plays, for the desktop's media controls.
void serve(const Call& call, Inbound::NowPlaying& request);

// serve_downloads.cpp: the download manager.
void serve(const Call& call, Inbound::DownloadAdd& request);
void serve(const Call& call, Inbound::DownloadControl& request);
void serve(const Call& call, Inbound::DownloadRemove& request);
void serve(const Call& call, Inbound::DownloadList& request);
void serve(const Call& call, Inbound::DownloadFolder& request);
void serve(const Call& call, Inbound::DownloadOpen& request);
void serve(const Call& call, Inbound::DownloadConfig& request);

}  // namespace palomerine::app
