// main_context.h: turning the default main context in a test, until what it
// waits for happens or a time has passed. Needs GLib only, no display.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace palomerine::app::testing {

using namespace std::chrono_literals;

// Turns the default main context until `done` holds or `limit` passes; true
// when it held.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A ticking source, so that a blocking iteration wakes up to check again;
  // below idle priority, so that it never keeps idle tasks from running.
  const guint tick = g_timeout_add_full(G_PRIORITY_LOW, 5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                        nullptr, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

inline void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

}  // namespace palomerine::app::testing
