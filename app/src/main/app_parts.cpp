#include "app/src/main/app_parts.h"

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "app/src/main/diagnostic_line.h"
#include "app/src/main/dispatch.h"
#include "app/src/main/script_intake.h"
#include "app/src/platform/linux/fatal_exit.h"
#include "app/src/platform/linux/links_listener.h"
#include "app/src/platform/linux/xdg_open.h"
#include "app/src/services/player_start.h"
#include "app/src/services/services.h"
#include "app/src/services/services_start.h"
#include "app/src/shell/gtk_shell.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/main_task.h"
#include "app/src/shell/quit_signals.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "core/src/embedded/player.h"

namespace palomerine::app {

struct AppParts {
  std::shared_ptr<const platform::AppPaths> paths;
  platform::LinksListener links;
  // Shared with the dispatcher and the shell's delegate, which find its
  // handles empty before the services start and after the close path.
  std::shared_ptr<app::services::Services> services;
  shell::ShellRunPtr shell;
  guint begin_player_source = 0;           // the loop's first idle turn begins the player's start
  app::services::PlayerStartPtr player_start;  // from then until the run ends
  bool closed = false;                    // the close path ran
};

namespace {

// How long the close may take in all: the services end within it, and one
// that does not is logged and left to the process's end.
constexpr std::chrono::milliseconds kCloseBudget{10'000};

// The close path, whatever asked for it (the window, a quit signal, the
// page, an update's restart): every service, then the player, then the links
// listener, each in the reverse of its start order. The shell has freed the
// render context first and quits the loop after. Once.
void close_parts(AppParts& parts) {
  if (parts.closed) return;
  parts.closed = true;
  const auto deadline = std::chrono::steady_clock::now() + kCloseBudget;
  services::stop_services(*parts.services, deadline);
  if (!platform::stop_links_listener(parts.links, base::time_left(deadline))) {
    LOG_WARN(kAppLogTarget, "the links listener did not end in time");
  }
}

shell::ShellDelegate make_delegate(AppParts& parts, const shell::ShellConfig& config) {
  const std::shared_ptr<services::Services>& services = parts.services;
  DispatchContext context{.paths = config.paths,
                          .post = shell::post_shell_command,
                          .open_outside = platform::open_with_xdg_open,
                          .describe_system = [] { return diagnostic_line(); },
                          .services = services};
  shell::ShellDelegate delegate;
  delegate.page_message = [origin = config.start_origin, context = std::move(context)](std::string_view page_uri,
                                                                                      std::string_view text) {
    take_script_message(page_uri, origin, text, context);
  };
  delegate.stop_playing = [services] { services::stop_playing(*services); };
  delegate.close = [&parts] { close_parts(parts); };
  return delegate;
}

// The player is in: the video area is hooked up to it and shown, the
// background services start, and the start page may run.
void take_player(AppParts& parts, services::PlayerMade made) {
  if (!made.has_value()) platform::exit_with_fatal_log(made.error());
  services::Services& services = *parts.services;
  services.player = std::make_shared<services::PlayerSlot>(std::move(made).value());
  shell::attach_player(*parts.shell, (*services.player)->api);
  services::start_background_services(services, *parts.paths);
  shell::let_page_run(*parts.shell, services::dialog_receivers(services));
}

gboolean begin_player(gpointer data) {
  auto& parts = *static_cast<AppParts*>(data);
  parts.begin_player_source = 0;
  std::shared_ptr<const platform::AppPaths> paths = parts.paths;
  parts.player_start = services::begin_player_start([paths] { return services::make_player(*paths); },
                                                    [&parts](services::PlayerMade made) { take_player(parts, std::move(made)); });
  return G_SOURCE_REMOVE;
}

}  // namespace

AppPartsPtr start_app_parts(shell::ShellConfig config) {
  AppPartsPtr parts(new AppParts);
  parts->paths = config.paths;
  parts->services = std::make_shared<services::Services>();
  const std::filesystem::path data_dir = config.data_dir;
  shell::ShellDelegate delegate = make_delegate(*parts, config);
  parts->shell = shell::start_gtk_shell(std::move(config), std::move(delegate));
  parts->links = platform::start_links_listener(data_dir, [](std::string link) {
    shell::post_shell_command(shell::ShellCommand::Link{std::move(link)});
  });
  // Loading libmpv holds the dynamic loader, which the window's first frame
  // needs too: the player's thread begins once that frame is drawn.
  parts->begin_player_source = g_idle_add_full(G_PRIORITY_LOW, begin_player, parts.get(), nullptr);
  return parts;
}

void run_app_loop(AppParts& parts) {
  const shell::QuitSignals quit_signals;
  shell::run_shell_loop(*parts.shell);
}

void AppPartsDelete::operator()(AppParts* parts) const { delete parts; }

void end_app_parts(AppPartsPtr parts) {
  shell::assert_main_thread();
  // A player still being made is waited for and released unused.
  if (parts->begin_player_source != 0) g_source_remove(parts->begin_player_source);
  parts->player_start.reset();
  // A run that ended without its close (a test's) still stops what runs
  // behind the window; the player goes with the record, as before.
  if (!parts->closed) {
    parts->closed = true;
    std::shared_ptr<services::PlayerSlot> player = std::exchange(parts->services->player, nullptr);
    services::stop_services(*parts->services, std::chrono::steady_clock::now() + kCloseBudget);
    parts->services->player = std::move(player);
    (void)platform::stop_links_listener(parts->links, kCloseBudget);
  }
  shell::end_gtk_shell(std::move(parts->shell));
  parts.reset();
}

shell::ShellRun& shell_run(AppParts& parts) { return *parts.shell; }

services::Services& app_services(AppParts& parts) { return *parts.services; }

}  // namespace palomerine::app
