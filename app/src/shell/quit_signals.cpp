// quit_signals.cpp: closing the window on a quit signal.
#include "app/src/shell/quit_signals.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <string>

#include "app/src/logging/log_targets.h"
#include "app/src/platform/linux/quit_signal_catch.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/shell.h"
#include "base/src/log.h"
#include "base/src/number_text.h"

namespace palomerine::app::shell {
namespace {

gboolean on_quit_signal(gint, GIOCondition, gpointer) {
  platform::take_quit_signal_wakeups();
  LOG_INFO(kShellLogTarget, "signal " + base::integer_text(platform::caught_quit_signal()) + ": closing the window");
  // A second signal while the window closes finds no shell and does nothing.
  if (std::shared_ptr<Shell> shell = current_shell()) gtk_window_close(shell->window.get());
  return G_SOURCE_CONTINUE;
}

}  // namespace

QuitSignals::QuitSignals() {
  // Again here: a library set up with the window may have taken the signals.
  platform::catch_quit_signals();
  if (const int fd = platform::quit_signal_wake_fd(); fd >= 0) {
    source_ = g_unix_fd_add(fd, G_IO_IN, on_quit_signal, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  if (source_ != 0) g_source_remove(source_);
}

}  // namespace palomerine::app::shell
