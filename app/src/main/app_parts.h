// app_parts.h: the parts of the running program put together, in their
// order, and taken apart in the reverse one. The window (the shell) starts
// first and begins the page's load; the player is made on a thread of its
// own once the window's first frame is drawn; when it is in its slot the
// video area is hooked up to it, the services start, and the page may run.
// The window's close reaches the close path here through the shell's
// delegate. Main thread only.
#pragma once

#include <memory>

#include "app/src/shell/shell_config.h"

namespace palomerine::app::shell {
struct ShellRun;
}
namespace palomerine::app::services {
struct Services;
}

namespace palomerine::app {

struct AppParts;
struct AppPartsDelete {
  void operator()(AppParts* parts) const;
};
using AppPartsPtr = std::unique_ptr<AppParts, AppPartsDelete>;

// The window shown and the start page loading; the player's start follows
// on the loop's first idle turn.
AppPartsPtr start_app_parts(shell::ShellConfig config);
// Runs the main loop until the window closes; SIGTERM, SIGINT and SIGHUP
// close it meanwhile, as the user's close does.
void run_app_loop(AppParts& parts);
// After the loop: a player still being made is waited for and released
// unused, and the window and the engine are released.
void end_app_parts(AppPartsPtr parts);

// What tests reach of a run.
shell::ShellRun& shell_run(AppParts& parts);
services::Services& app_services(AppParts& parts);

}  // namespace palomerine::app
