// framework_startup.h: the installer's start-up routine, run first thing in
// main. It ends the process when the program was started for the installer:
// with one of its hook switches (after installing, after updating, before
// uninstalling: no hook actions are registered, so such a start only ends),
// or as the updater ("--updates-apply"). When the installation's packages
// folder holds a downloaded package newer than the installed version, it
// checks the package again, starts the updater for it and ends, so that the
// new version starts instead, with the same arguments; a package that fails
// the check is forgotten. A quit signal caught before the updater starts
// (also one that comes during the check, which it cuts short) starts
// nothing and leaves the package waiting: the routine returns Continue, and
// start-up ends the run at its next look at the signal. What a killed
// updater left beside the installation is removed. Main thread, before
// anything else; logs nothing, since no logger exists yet.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace palomerine::app::updates {

// What the caller does after the routine.
enum class FrameworkStartup {
  Continue,     // an ordinary start
  ExitProcess,  // the installer's work is done or handed on; end with status 0 at once
  ExitFailure,  // the updater could not start any program; end with status 1
};

// The installer's own switches, recognised as the first argument after the
// program path; each may be followed by the version it concerns.
inline constexpr std::string_view kHookSwitches[] = {
    "--updates-hook-install",
    "--updates-hook-updated",
    "--updates-hook-obsolete",
    "--updates-hook-uninstall",
};

// `args` is the whole argument list, the program path first.
FrameworkStartup run_framework_startup(std::span<const std::string> args);

// Once the log exists: logs why the last updater failed, if it did, and
// forgets it. The updater itself runs before any log.
void log_updater_failure();

}  // namespace palomerine::app::updates
