// keep_awake.h: keeping the screen awake while a video plays, through the
// application object's idle inhibit. `KEEP_AWAKE` is a main-thread slot: empty
// when the application object could not be registered (the screen is then
// never kept awake), else the application, the window, whether an inhibit is
// held and its cookie.
#pragma once

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace palomerine::app::shell {

// Fills `KEEP_AWAKE` with a registered application and the window it inhibits
// for (both get a reference of their own), no inhibit held. Main thread.
void install_keep_awake(GtkApplication* application, GtkWindow* window);

// Any thread: posts `apply_keep_awake` with `playing` to the main loop as an
// idle task (priority 200). Playing takes an idle inhibit, not playing
// releases it; a second "playing" keeps the one inhibit held.
void post_keep_awake(bool playing);

// Whether an inhibit is held now. Main thread.
bool keep_awake_held();

}  // namespace palomerine::app::shell
