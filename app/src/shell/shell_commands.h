// shell_commands.h: carrying out a `ShellCommand` against the shell: scripts
// in the page, the video area's frame, the window's state, moves and
// resizes, deep links for the page, the file dialogs, and the orderly end of
// the run. Main thread only.
#pragma once

#include <memory>

#include "app/src/shell/shell_command.h"
#include "core/src/bridge/outbound.h"

typedef struct _GtkWindow GtkWindow;

namespace palomerine::app::shell {

struct Shell;

// Most deep links a page that never says "links-ready" can have waiting;
// beyond this the oldest is dropped, so a local peer cannot grow the list
// without bound.
constexpr std::size_t kMaxPendingLinks = 64;

// Runs the command, which is always consumed. Answers to the page that a
// command gives at once ("fullscreen", "window-state", "link") are evaluated
// before it returns.
void run_shell_command(const std::shared_ptr<Shell>& shell, ShellCommand command);

// Main thread: the event's script is handed to the web view before this
// returns, ahead of events still waiting in the loop.
void send_event_now(const std::shared_ptr<Shell>& shell, const core::bridge::Outbound& event);

// The orderly end of the run: logs "closing", frees the video area's render
// context, hands the rest of the close to the delegate (which stops the
// player and the services) and quits the main loop. The window itself is
// left to its close request or to the end of the run. Safe to call twice.
void close_shell(Shell& shell);

// The window's "close-request": close_shell when a shell is in place; GTK
// then closes the window. Connect it after the handlers that must still see
// the open window (the placement save).
void connect_close_request(GtkWindow* window);

}  // namespace palomerine::app::shell
