#include "app/src/services/services_start.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "app/src/media/linux/media_controls.h"
#include "app/src/platform/linux/fatal_exit.h"
#include "app/src/platform/linux/libmpv_candidates.h"
#include "app/src/shell/main_task.h"
#include "app/src/services/event_sinks.h"
#include "app/src/services/folder_dialog.h"
#include "app/src/services/player_dialog.h"
#include "app/src/shell/video_redraw.h"
#include "app/src/updates/update_checker.h"
#include "base/src/ca_bundle.h"
#include "base/src/log.h"
#include "base/src/panic.h"
#include "base/src/path_text.h"
#include "base/src/thread.h"
#include "core/src/discord/presence_thread.h"
#include "core/src/downloads/downloads_start.h"
#include "core/src/external/external_players.h"
#include "core/src/now_playing/now_playing.h"
#include "core/src/player/playback_handlers.h"
#include "core/src/player/player.h"
#include "core/src/player/seek_preview.h"
#include "core/src/player/shell_options.h"

namespace palomerine::app::services {
namespace {

using base::path_text;

// The first libmpv candidate whose metadata can be read; without one, the
// message the program ends with.
base::Result<std::string, std::string> choose_libmpv() {
  const auto candidates = platform::find_libmpv();
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error) && !error) return path_text(candidate);
  }
  std::string message = "libmpv was not found. Looked in:\n";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) message += "\n";
    message += path_text(candidates[i]);
  }
  return base::unexpected(std::move(message));
}

// PALOMERINE_THUMBS_PRIORITY=normal keeps the seek previews' threads out of
// the idle class, for a machine kept that busy that idle-class threads hardly
// run (the window tests under load set it).
bool thumbs_low_priority() {
  const char* value = std::getenv("PALOMERINE_THUMBS_PRIORITY");
  return !(value && std::string_view(value) == "normal");
}

}  // namespace

struct ServiceLifetimes {
  base::JoinHandle updates;
  core::downloads::DownloadsService downloads;
  base::JoinHandle presence;
  media::MediaControlsPtr media_controls;
};

namespace {

using Clock = std::chrono::steady_clock;
using base::time_left;

void log_if_running(bool ended, std::string_view service) {
  if (!ended) LOG_WARN(kAppLogTarget, std::string(service) + " did not end in time");
}

}  // namespace

PlayerMade make_player(const platform::AppPaths& paths) {
  const bool flatpak = core::player::in_flatpak();
  std::optional<std::string> ca_file;
  if (!flatpak) {
    const auto candidates = base::certificate_candidates(std::getenv("SSL_CERT_FILE"));
    ca_file = base::first_certificate_bundle(candidates);
  }
  const bool load_config = !core::player::mpv_conf_not_a_file(paths.mpv_config_dir);
  if (!load_config) {
    LOG_WARN(kAppLogTarget, "mpv.conf is not a regular file; mpv starts without its configuration folder: " +
                                path_text(paths.mpv_config_dir / "mpv.conf"));
  }
  core::player::PlayerInputs inputs;
  inputs.options = core::player::player_options(paths.mpv_config_dir, flatpak, ca_file, load_config);
  inputs.fixed_properties = core::player::player_fixed_properties();
  base::Result<std::string, std::string> library = choose_libmpv();
  if (!library.has_value()) return base::unexpected(std::move(library).error());
  inputs.library_path = std::move(library).value();
  LOG_INFO(kAppLogTarget, "mpv library=" + inputs.library_path + " config=" + path_text(paths.mpv_config_dir));
  inputs.demuxer_default = core::player::demuxer_cache_default_here(paths.mpv_config_dir);
  inputs.shader_path = path_text(paths.upscaling_shader);
  inputs.sink = make_player_sink(core::now_playing::now_playing_observe_event, shell::post_video_render);
  auto player = core::player::Player::create(std::move(inputs));
  if (!player.has_value()) return base::unexpected("mpv failed to start: " + player.error());
  player.value()->seek_preview.low_priority = thumbs_low_priority();
  return std::move(player).value();
}

void start_background_services(Services& services, const platform::AppPaths& paths) {
  // Each service starts here, in this order, once it exists: the external
  // players (from "players.json"), the updates thread, the downloads thread
  // (from "downloads.json"), the presence thread, the media controls.
  services.external_players = std::make_shared<core::external::ExternalPlayers>(
      paths.players_file, make_external_sink(core::now_playing::now_playing_observe_event));
  auto lifetimes = std::make_shared<ServiceLifetimes>();
  updates::UpdateService update_service = updates::start_update_thread(updates::program_update_hooks());
  services.updates = std::move(update_service.handle);
  lifetimes->updates = std::move(update_service.thread);
  auto downloads = core::downloads::start_downloads(paths.downloads_file, paths.default_downloads_dir, shell::post_event);
  if (!downloads.has_value()) base::panic("could not start the downloads thread " + downloads.error());
  lifetimes->downloads = std::move(downloads).value();
  services.downloads = lifetimes->downloads.handle;
  auto presence = core::discord::start_presence_thread(shell::post_event);
  if (!presence.has_value()) platform::exit_with_fatal_log("spawn the discord thread: " + presence.error());
  lifetimes->presence = std::move(presence).value();
  lifetimes->media_controls = media::set_up_media_controls(post_media_key);
  services.lifetimes = std::move(lifetimes);
}

shell::FileDialogReceivers dialog_receivers(const Services& services) {
  shell::FileDialogReceivers receivers;
  receivers.external_player = on_external_player_chosen(services.external_players);
  receivers.download_folder = download_folder_chosen(services);
  return receivers;
}

void stop_playing(const Services& services) {
  if (services.player && *services.player) core::player::player_stop(**services.player);
  if (services.external_players) core::external::close_external_player(*services.external_players);
}

void stop_services(Services& services, std::chrono::milliseconds budget) {
  const Clock::time_point deadline = Clock::now() + budget;
  const std::shared_ptr<ServiceLifetimes> lifetimes = std::exchange(services.lifetimes, nullptr);
  if (lifetimes) {
    media::stop_media_controls(std::move(lifetimes->media_controls));
    log_if_running(core::discord::stop_presence_thread(lifetimes->presence, time_left(deadline)), "presence");
    log_if_running(core::downloads::stop_downloads(lifetimes->downloads, time_left(deadline)), "downloads");
  }
  // The updates thread ends once its last sender is gone.
  services.updates.reset();
  if (lifetimes) log_if_running(lifetimes->updates.join_for(time_left(deadline)), "updates");
  if (services.external_players) {
    log_if_running(core::external::stop_external_players(*services.external_players, time_left(deadline)),
                   "external players");
  }
  if (services.player) {
    services.player->reset();
    // The player's release closed its seek-preview handle: an opening still
    // waiting on a server is cancelled and ends within about a second.
    log_if_running(core::player::join_seek_preview_openings(time_left(deadline)), "seek previews");
  }
}

}  // namespace palomerine::app::services
