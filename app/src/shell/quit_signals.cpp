// quit_signals.cpp: closing the window on a quit signal.
#include "app/src/shell/quit_signals.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <string>

#include "app/src/logging/log_targets.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/shell.h"
#include "base/src/log.h"
#include "base/src/number_text.h"

namespace palomerine::app::shell {
namespace {

gboolean on_quit_signal(gpointer data) {
  const int signal = GPOINTER_TO_INT(data);
  LOG_INFO(kShellLogTarget, "signal " + base::integer_text(signal) + ": closing the window");
  // A second signal while the window closes finds no shell and does nothing.
  if (std::shared_ptr<Shell> shell = current_shell()) gtk_window_close(shell->window.get());
  return G_SOURCE_CONTINUE;
}

}  // namespace

QuitSignals::QuitSignals() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    sources_.push_back(g_unix_signal_add(signal, on_quit_signal, GINT_TO_POINTER(signal)));
  }
}

QuitSignals::~QuitSignals() {
  for (guint source : sources_) g_source_remove(source);
}

}  // namespace palomerine::app::shell
