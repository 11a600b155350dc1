// page_delivery.h: the road of scripts and events to the page. Any thread
// queues them (page_queue.h holds the rules); the main loop hands what
// waits to the web view, the next hand-over once the page has run the last,
// so neither the app nor the web process gathers work a slow page has not
// taken. A poster only locks, queues and, when nothing is under way,
// adds one main-loop source to wake the main thread. What runs when no shell
// is in place (before it is built, after the run ended) is dropped. When the
// queue's bounds dropped events, the log and the page are told how many,
// once the page has caught up: the page by an "error" event, so it can ask
// again for what it missed.
#pragma once

#include <string>

#include "app/src/shell/page_queue.h"

namespace palomerine::app::shell {

struct Shell;

// Main thread: hands `script` to the web view at once, ahead of what waits.
void evaluate_in_page(Shell& shell, const std::string& script);

// Any thread.
void deliver_to_page(PageScript script);

// Any thread, as a shell command is posted: its place among the scripts,
// held until release_page_place.
PageMark hold_page_place();

// Main thread, just before the command posted at `mark` runs, or as it is
// dropped unrun (no shell: the scripts before it are dropped too): hands the
// scripts queued before it to the web view at once, in order, and lets those
// queued after it go on.
void release_page_place(Shell* shell, PageMark mark);

// Main thread, at the end of the run: hands every waiting script to the web
// view at once, in order, so that what was posted before the close still
// reaches the page.
void deliver_rest_to_page(Shell& shell);

}  // namespace palomerine::app::shell
