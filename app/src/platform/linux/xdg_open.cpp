/*
 * Starts xdg-open through GLib with the text as a single argv entry, so no shell splits or expands
 * it.
 */
#include "app/src/platform/linux/xdg_open.h"

#include <glib.h>

#include "app/src/logging/log_targets.h"
#include "base/src/log.h"

namespace palomerine::app::platform {

void open_with_xdg_open(const std::string& text) {
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(text.c_str()), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    LOG_WARN(kPlatformLogTarget, "xdg-open " + text + ": " + (error ? error->message : "could not start"));
  }
  // Freed only after the log line has copied its message; null after a successful start.
  if (error) g_error_free(error);
}

}  // namespace palomerine::app::platform
