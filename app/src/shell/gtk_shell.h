// gtk_shell.h: the window's whole life. Start-up (app/src/main) hands over
// the `ShellConfig` and the delegate once, on the main thread, when the
// folders, the log, the single-instance lock and the page's start-up script
// are ready; the start builds the window (the video area under the
// transparent web view, in an overlay), sets up the web engine, installs the
// shell, shows the window and begins the start page's load. The page's
// navigation waits until start-up hands the player over and says the page
// may run; then the main loop runs until the window closes. A failure to
// start GTK ends the process (status 1).
//
// The steps are callable one by one, so that tests can drive the main
// context themselves between the start and the end.
#pragma once

#include <memory>

#include "app/src/shell/file_dialog.h"
#include "app/src/shell/shell_config.h"
#include "app/src/shell/shell_delegate.h"

namespace palomerine::core::mpv {
class MpvApi;
}

namespace palomerine::app::shell {

// What the start made and the end releases.
struct ShellRun;
struct ShellRunDelete {
  void operator()(ShellRun* run) const;
};
using ShellRunPtr = std::unique_ptr<ShellRun, ShellRunDelete>;

// Everything up to the loop: GTK, the window, the web engine, the shell in
// `SHELL`, the start link posted, the window shown and the start page loading.
ShellRunPtr start_gtk_shell(ShellConfig config, ShellDelegate delegate);
// The player is made: the video area is hooked up to it and shown.
void attach_player(ShellRun& run, std::shared_ptr<const core::mpv::MpvApi> api);
// The services run: the file dialogs' results have their receivers and the
// start page may run.
void let_page_run(ShellRun& run, FileDialogReceivers receivers);
// Runs the main loop until the shell closes.
void run_shell_loop(ShellRun& run);
// After the loop: empties `SHELL` and releases the window and the engine.
void end_gtk_shell(ShellRunPtr run);

}  // namespace palomerine::app::shell
