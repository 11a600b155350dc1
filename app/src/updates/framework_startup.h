// framework_startup.h: the start-up routine of the installer and update
// framework, run first thing in main. The installer starts the program with
// one of the framework's hook switches after installing, after updating and
// before uninstalling; such a start only runs the hook and ends. The update
// side (finding and applying a downloaded update) joins this folder with the
// update checker. Main thread, before anything else; logs nothing, since no
// logger exists yet.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace palomerine::app::updates {

// What the caller does after the routine.
enum class FrameworkStartup {
  Continue,     // an ordinary start
  ExitProcess,  // the framework's work is done; end with status 0 at once
};

// The framework's own switches, recognised as the first argument after the
// program path; each may be followed by the version it concerns.
inline constexpr std::string_view kHookSwitches[] = {
    "--updates-hook-install",
    "--updates-hook-updated",
    "--updates-hook-obsolete",
    "--updates-hook-uninstall",
};

// `args` is the whole argument list, the program path first. No hook actions
// are registered, so a hook start only ends the process.
FrameworkStartup run_framework_startup(std::span<const std::string> args);

}  // namespace palomerine::app::updates
