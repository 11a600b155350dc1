// gtk_shell.h: the window's whole life. The start-up sequence hands over the
// `ShellConfig` once, on the main thread, when the folders, the log, the
// single-instance lock and the page's start-up script are ready;
// `run_gtk_shell` builds the window (the video area under the transparent web
// view, in an overlay), sets up the web engine, installs the shell, shows the
// window, loads the start page and runs the main loop until the window
// closes. A failure to start GTK ends the process (status 1).
//
// The three steps are also callable one by one, so that tests can drive the
// main context themselves between the start and the end.
#pragma once

#include <memory>

#include "app/src/main/shell_config.h"

namespace palomerine::app::shell {

// What the start made and the end releases.
struct ShellRun;
struct ShellRunDelete {
  void operator()(ShellRun* run) const;
};
using ShellRunPtr = std::unique_ptr<ShellRun, ShellRunDelete>;

// SIGTERM, SIGINT and SIGHUP close the window while the loop runs, as the
// user's close does (quit_signals.h).
void run_gtk_shell(ShellConfig config);

// Everything up to the loop: GTK, the window, the web engine, the shell in
// `SHELL`, the start link posted, the window shown and the start page loading.
ShellRunPtr start_gtk_shell(ShellConfig config);
// Runs the main loop until the shell closes.
void run_shell_loop(ShellRun& run);
// After the loop: empties `SHELL` and releases the window and the engine.
void end_gtk_shell(ShellRunPtr run);

}  // namespace palomerine::app::shell
