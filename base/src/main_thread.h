// main_thread.h: which thread runs the window. GTK and WebKit objects, the
// shell's state, the player and the dispatcher belong to it; entry points that
// only it may call start with assert_main_thread(). Any thread may ask.
#pragma once

namespace palomerine::base {

// Marks the calling thread as the one that runs the window; the shell's start
// does this before anything else.
void mark_main_thread();
bool on_main_thread();
// A broken invariant (a panic) when called from any other thread.
void assert_main_thread();

}  // namespace palomerine::base
