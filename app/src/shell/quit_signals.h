// quit_signals.h: SIGTERM, SIGINT and SIGHUP while the window runs. A logout,
// a service manager or a terminal ends the program with one of these; each
// closes the window as the user would (the placement is saved, the player
// ends cleanly, the loop quits), so the program exits with status 0 instead
// of dying where it stood. GLib watches the signals and runs the close on the
// main loop. Main thread.
#pragma once

#include <glib.h>

#include <vector>

namespace palomerine::app::shell {

// The sources of the three signals on the default main context.
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::vector<guint> sources_;
};

}  // namespace palomerine::app::shell
