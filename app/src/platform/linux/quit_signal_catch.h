// quit_signal_catch.h: SIGTERM, SIGINT and SIGHUP caught for the whole run,
// from the first step of start-up on. A logout, a service manager or a
// terminal may end the program at any moment, also while it starts; the
// signal is only noted where it lands, and the run ends through its one
// close path at the next point that looks (a step boundary of start-up, or
// the main loop's watch on the wake-up descriptor), with status 0.
// Catching is main thread; the handler runs on whichever thread the signal
// reaches and does only async-signal-safe work.
#pragma once

#include <signal.h>

namespace palomerine::app::platform {

// Installs the catch. Calling it again is harmless, and takes the signals
// back from a library that set an action of its own since.
void catch_quit_signals();

// The last quit signal caught, 0 while none has come. Any thread.
int caught_quit_signal();

// Readable while a caught signal waits to be taken by the main loop's
// watch; -1 before the first catch_quit_signals.
int quit_signal_wake_fd();
// Takes the waiting wake-ups, so that the watch fires once for a burst.
void take_quit_signal_wakeups();

// Gives the three signals back their default action, for a run that is not
// the program's window (the updater). A signal caught already is raised
// again, so it ends that run as it would have.
void release_quit_signals();

// While one lives, the quit signals wait at this thread instead of landing;
// at its end one that came meanwhile lands and is caught as usual. For a
// step that must happen whole or not at all once it has looked at
// caught_quit_signal (the updater's start). Main thread, while it is the
// only thread.
class QuitSignalsHeld {
 public:
  QuitSignalsHeld();
  ~QuitSignalsHeld();
  QuitSignalsHeld(const QuitSignalsHeld&) = delete;
  QuitSignalsHeld& operator=(const QuitSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace palomerine::app::platform
