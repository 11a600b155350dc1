// framework_startup.cpp: hook starts, the updater's start and a waiting package.
#include "app/src/updates/framework_startup.h"

#include <unistd.h>

#include "app/src/installer/installation.h"
#include "app/src/installer/package_file.h"
#include "app/src/installer/semantic_version.h"
#include "app/src/installer/updater.h"
#include "app/src/platform/linux/executable.h"
#include "app/src/platform/linux/quit_signal_catch.h"
#include "app/src/updates/update_checker.h"
#include "base/src/log.h"

namespace palomerine::app::updates {
namespace {

FrameworkStartup run_as_updater(std::span<const std::string> after_switch) {
  // The updater has no window to close: a quit signal ends it where it
  // stands, and what it left beside the installation goes at the next start.
  platform::release_quit_signals();
  auto job = installer::read_updater_arguments(after_switch);
  if (!job.has_value()) return FrameworkStartup::ExitFailure;
  return installer::run_updater(job.value()) == 0 ? FrameworkStartup::ExitProcess : FrameworkStartup::ExitFailure;
}

// A logout or a service stop must not get a fresh copy of the program: once
// a quit signal came, no updater starts, and start-up's next look at the
// signal ends the run. The package waits for the next start.
bool quitting() { return platform::caught_quit_signal() != 0; }

// A package left by an earlier run is applied before this one goes on; the
// new version then starts with this start's arguments.
FrameworkStartup apply_waiting_package(std::span<const std::string> args) {
  const auto program = platform::executable_path();
  auto installation = installer::locate_installation(program);
  if (!installation.has_value()) return FrameworkStartup::Continue;
  installer::remove_update_leftovers(installation.value().root);
  const auto pending = installer::find_pending_update(installation.value());
  if (!pending) return FrameworkStartup::Continue;
  const installer::Installation& found = installation.value();
  const bool newer = installer::version_is_newer(pending->release.version, found.manifest.version);
  // A big package takes seconds to check; a quit signal gives the check up.
  const base::Failure failed =
      newer ? installer::verify_package(installer::packages_folder(found) / pending->release.file, pending->release,
                                        quitting)
            : base::Failure{};
  if (quitting()) return FrameworkStartup::Continue;
  if (!newer || failed) {
    installer::discard_pending_update(found);
    return FrameworkStartup::Continue;
  }
  installer::UpdaterJob job{::getpid(), std::filesystem::absolute(found.root), *pending, {}};
  if (!args.empty()) job.restart_args.assign(args.begin() + 1, args.end());
  // From the last look to the updater's start a signal waits: it either
  // came before the look and starts nothing, or lands once the updater
  // runs, which then ends this run as it would have anyway.
  const platform::QuitSignalsHeld held;
  if (quitting()) return FrameworkStartup::Continue;
  // Without an updater the installed version runs; the package waits.
  if (installer::start_updater(*program, job)) return FrameworkStartup::Continue;
  return FrameworkStartup::ExitProcess;
}

}  // namespace

FrameworkStartup run_framework_startup(std::span<const std::string> args) {
  if (args.size() >= 2) {
    for (std::string_view hook : kHookSwitches) {
      if (args[1] == hook) return FrameworkStartup::ExitProcess;
    }
    if (args[1] == installer::kApplySwitch) return run_as_updater(args.subspan(2));
  }
  return apply_waiting_package(args);
}

void log_updater_failure() {
  auto installation = installer::locate_installation(platform::executable_path());
  if (!installation.has_value()) return;
  if (auto reason = installer::take_updater_failure(installation.value().root)) {
    LOG_WARN(kUpdatesLogTarget, "update failed: " + *reason);
  }
}

}  // namespace palomerine::app::updates
