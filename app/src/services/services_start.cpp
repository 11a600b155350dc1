#include "app/src/services/services_start.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "app/src/media/linux/media_controls.h"
#include "app/src/platform/linux/libmpv_candidates.h"
#include "app/src/services/event_sinks.h"
#include "app/src/services/folder_dialog.h"
#include "app/src/services/player_dialog.h"
#include "app/src/services/service_table.h"
#include "app/src/shell/main_task.h"
#include "app/src/shell/video_redraw.h"
#include "app/src/updates/update_checker.h"
#include "base/src/ca_bundle.h"
#include "base/src/log.h"
#include "base/src/path_text.h"
#include "core/src/discord/presence_thread.h"
#include "core/src/downloads/downloads_start.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/seek_preview.h"
#include "core/src/embedded/shell_options.h"
#include "core/src/external/external_players.h"
#include "core/src/now_playing/now_playing.h"
#include "core/src/player/load_handlers.h"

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

// The player is made before the services start (player_start.h) and is in
// its slot by then: its row only stops it, after every service that started
// after it. Its release waits for its threads; what may outlast the close's
// time are the seek previews' openings on a server that does not answer.
ServiceStarted keep_player(Services&, const platform::AppPaths&) {
  return ServiceStop([](Services& services, std::chrono::milliseconds left) {
    if (!services.player) return true;
    services.player->reset();
    // The release closed the seek-preview handle: an opening still waiting
    // on a server is cancelled and ends within about a second.
    return core::embedded::join_seek_preview_openings(left);
  });
}

ServiceStarted start_external_players(Services& services, const platform::AppPaths& paths) {
  services.external_players = std::make_shared<core::external::ExternalPlayers>(
      paths.players_file, make_external_sink(core::now_playing::now_playing_observe_event));
  return ServiceStop([players = services.external_players](Services&, std::chrono::milliseconds left) {
    return core::external::stop_external_players(*players, left);
  });
}

// Updates that are off are no failure of the run: without an installation
// or a thread the updates log why themselves and stay off, which is all the
// page can tell.
ServiceStarted start_updates(Services& services, const platform::AppPaths&) {
  updates::UpdateService started = updates::start_update_thread(updates::program_update_hooks());
  services.updates = std::move(started.handle);
  auto thread = std::make_shared<base::JoinHandle>(std::move(started.thread));
  return ServiceStop([thread](Services& services, std::chrono::milliseconds left) {
    // The thread ends once its last sender is gone.
    services.updates.reset();
    return thread->join_for(left);
  });
}

ServiceStarted start_download_service(Services& services, const platform::AppPaths& paths) {
  auto started = core::downloads::start_downloads(paths.downloads_file, paths.default_downloads_dir, shell::post_event);
  if (!started.has_value()) return base::unexpected("could not start the downloads thread " + started.error());
  auto service = std::make_shared<core::downloads::DownloadsService>(std::move(started).value());
  services.downloads = service->handle;
  return ServiceStop([service](Services&, std::chrono::milliseconds left) {
    return core::downloads::stop_downloads(*service, left);
  });
}

ServiceStarted start_presence(Services&, const platform::AppPaths&) {
  auto started = core::discord::start_presence_thread(shell::post_event);
  if (!started.has_value()) return base::unexpected("spawn the discord thread: " + started.error());
  auto thread = std::make_shared<base::JoinHandle>(std::move(started).value());
  return ServiceStop([thread](Services&, std::chrono::milliseconds left) {
    return core::discord::stop_presence_thread(*thread, left);
  });
}

ServiceStarted start_media_controls(Services&, const platform::AppPaths&) {
  auto made = media::set_up_media_controls(post_media_key);
  if (!made.has_value()) return base::unexpected(std::move(made).error());
  auto controls = std::make_shared<media::MediaControlsPtr>(std::move(made).value());
  return ServiceStop([controls](Services&, std::chrono::milliseconds) {
    // Releasing the bus name does not wait on anything.
    media::stop_media_controls(std::move(*controls));
    return true;
  });
}

// The services beside the window in their start order; the close stops them
// in the reverse one. A new service is one row here.
std::span<const ServiceRow> background_services() {
  static const ServiceRow rows[] = {
      {.name = "seek previews", .start = keep_player},
      {.name = "external players", .start = start_external_players},
      {.name = "updates", .start = start_updates},
      {.name = "downloads", .failure = StartFailure::Fatal, .start = start_download_service},
      {.name = "presence", .failure = StartFailure::Fatal, .start = start_presence},
      {.name = "media controls", .log_target = kMediaLogTarget, .start = start_media_controls},
  };
  return rows;
}

}  // namespace

PlayerMade make_player(const platform::AppPaths& paths) {
  const bool flatpak = core::embedded::in_flatpak();
  std::optional<std::string> ca_file;
  if (!flatpak) {
    const auto candidates = base::certificate_candidates(std::getenv("SSL_CERT_FILE"));
    ca_file = base::first_certificate_bundle(candidates);
  }
  const bool load_config = !core::embedded::mpv_conf_not_a_file(paths.mpv_config_dir);
  if (!load_config) {
    LOG_WARN(kAppLogTarget, "mpv.conf is not a regular file; mpv starts without its configuration folder: " +
                                path_text(paths.mpv_config_dir / "mpv.conf"));
  }
  core::embedded::PlayerInputs inputs;
  inputs.options = core::embedded::player_options(paths.mpv_config_dir, flatpak, ca_file, load_config);
  inputs.fixed_properties = core::embedded::player_fixed_properties();
  base::Result<std::string, std::string> library = choose_libmpv();
  if (!library.has_value()) return base::unexpected(std::move(library).error());
  inputs.library_path = std::move(library).value();
  LOG_INFO(kAppLogTarget, "mpv library=" + inputs.library_path + " config=" + path_text(paths.mpv_config_dir));
  inputs.demuxer_default = core::embedded::demuxer_cache_default_here(paths.mpv_config_dir);
  inputs.shader_path = path_text(paths.upscaling_shader);
  inputs.sink = make_player_sink(core::now_playing::now_playing_observe_event, shell::post_video_render);
  auto player = core::embedded::Player::create(std::move(inputs));
  if (!player.has_value()) return base::unexpected("mpv failed to start: " + player.error());
  player.value()->seek_preview.low_priority = thumbs_low_priority();
  return std::move(player).value();
}

void start_background_services(Services& services, const platform::AppPaths& paths) {
  services.running = std::make_shared<RunningServices>(start_service_rows(background_services(), services, paths));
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

void stop_services(Services& services, std::chrono::steady_clock::time_point deadline) {
  if (const std::shared_ptr<RunningServices> running = std::exchange(services.running, nullptr)) {
    stop_running_services(*running, services, deadline);
  }
}

}  // namespace palomerine::app::services
