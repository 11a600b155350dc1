// main_task.h: the one road from any thread to the main thread. A
// `ShellCommand` is boxed into a task and added to the default main context as
// a one-shot source (priority 0, interval 0 ms); when the loop runs it, the
// task finds the current shell (`SHELL`) and runs the command there. Tasks of
// one thread run in the order they were posted, each at most once, before
// idle tasks; a task that runs when no shell is in place (before it is built,
// after the run ended) drops its command unrun, and tasks still pending when
// the loop stops never run. Scripts and events for the page take their own
// road (page_delivery.h), at the pace the page takes them; a command still
// runs after what was posted for the page before it has been handed over,
// and before what was posted after it.
#pragma once

#include <functional>

#include "app/src/shell/shell_command.h"
#include "core/src/bridge/outbound.h"

namespace palomerine::app::shell {

// Any thread. The command is moved into the task; nothing is returned. A
// `ShellCommand::EvalScript` queues its script for the page instead, after
// the scripts and events posted before it.
void post_shell_command(ShellCommand command);

// The plain event sink: any thread; the event reaches the page as its
// script (event_script.h) on a later turn of the main loop, after what was
// posted for the page before it. An event reporting a state replaces the one
// of the same state still waiting (outbound_json.h).
void post_event(core::bridge::Outbound event);

// How the request dispatcher is handed the road: post_shell_command.
using ShellCommandSink = std::function<void(ShellCommand)>;

}  // namespace palomerine::app::shell
