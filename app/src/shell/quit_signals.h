// quit_signals.h: SIGTERM, SIGINT and SIGHUP while the window runs. A logout,
// a service manager or a terminal ends the program with one of these; each
// closes the window as the user would (the placement is saved, the player
// ends cleanly, the loop quits), so the program exits with status 0 instead
// of dying where it stood. The signals are caught from the first step of
// start-up (app/src/platform/linux/quit_signal_catch.h); one caught before
// the loop runs closes the window on the loop's first turn. Main thread.
#pragma once

#include <glib.h>

namespace palomerine::app::shell {

// The main loop's watch on the caught signals, on the default main context.
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  guint source_ = 0;
};

}  // namespace palomerine::app::shell
