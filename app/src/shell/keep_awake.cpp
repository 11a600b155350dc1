#include "app/src/shell/keep_awake.h"

#include <gtk/gtk.h>

#include <optional>

#include "app/src/shell/main_slots.h"
#include "base/src/panic.h"

namespace palomerine::app::shell {
namespace {

struct KeepAwake {
  GtkApplication* application = nullptr;  // owns a reference
  GtkWindow* window = nullptr;            // owns a reference
  bool held = false;
  guint cookie = 0;
};

// Made once and never destroyed, like the other main-thread slots.
thread_local KeepAwake* tls_keep_awake = nullptr;

// The idle task's record: the value, taken out when the task runs.
struct KeepAwakeTask {
  std::optional<bool> playing;
};

gboolean apply_keep_awake(gpointer data) {
  auto* task = static_cast<KeepAwakeTask*>(data);
  if (!task->playing) base::panic("keep-awake task run twice");
  const bool playing = *task->playing;
  task->playing.reset();
  KeepAwake* state = tls_keep_awake;
  if (!state) return G_SOURCE_REMOVE;
  if (state->held && !playing) {
    gtk_application_uninhibit(state->application, state->cookie);
    state->held = false;
    state->cookie = 0;
  } else if (!state->held && playing) {
    // GTK answers 0 when no session service took the inhibit (no session
    // manager, no portal). Nothing is held then, and 0 must never be handed
    // back to gtk_application_uninhibit; the next "playing" tries again.
    state->cookie =
        gtk_application_inhibit(state->application, state->window, GTK_APPLICATION_INHIBIT_IDLE, "Playing a video");
    state->held = state->cookie != 0;
  }
  return G_SOURCE_REMOVE;
}

void idle_task_free(gpointer data) { delete static_cast<KeepAwakeTask*>(data); }

}  // namespace

void install_keep_awake(GtkApplication* application, GtkWindow* window) {
  assert_main_thread();
  if (!tls_keep_awake) tls_keep_awake = new KeepAwake;
  KeepAwake& state = *tls_keep_awake;
  if (state.held) gtk_application_uninhibit(state.application, state.cookie);
  if (state.application) g_object_unref(state.application);
  if (state.window) g_object_unref(state.window);
  state = KeepAwake{GTK_APPLICATION(g_object_ref(application)), GTK_WINDOW(g_object_ref(window)), false, 0};
}

void post_keep_awake(bool playing) {
  auto* task = new KeepAwakeTask{playing};
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, apply_keep_awake, task, idle_task_free);
}

bool keep_awake_held() { return tls_keep_awake && tls_keep_awake->held; }

}  // namespace palomerine::app::shell
