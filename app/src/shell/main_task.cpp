#include "app/src/shell/main_task.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <utility>

#include "app/src/shell/event_script.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/shell_commands.h"
#include "base/src/panic.h"

namespace palomerine::app::shell {
namespace {

// Owned by its GLib source from the moment it is added; freed by
// main_task_free whether or not it ran.
struct MainTask {
  gint64 busy = 0;  // set while run_main_task runs it
  std::optional<ShellCommand> command;
};

gboolean run_main_task(gpointer data) {
  auto* task = static_cast<MainTask*>(data);
  if (task->busy != 0) base::panic("main task re-entered");
  task->busy = 1;
  if (!task->command) base::panic("main task run twice");
  ShellCommand command = std::move(*task->command);
  task->command.reset();
  if (std::shared_ptr<Shell> shell = current_shell()) run_shell_command(shell, std::move(command));
  task->busy = 0;
  return G_SOURCE_REMOVE;
}

void main_task_free(gpointer data) { delete static_cast<MainTask*>(data); }

}  // namespace

void post_shell_command(ShellCommand command) {
  auto* task = new MainTask{0, std::move(command)};
  // The source id is not kept: the task removes itself by returning
  // G_SOURCE_REMOVE, and nothing ever cancels one.
  g_timeout_add_full(G_PRIORITY_DEFAULT, 0, run_main_task, task, main_task_free);
}

void post_event(core::bridge::Outbound event) { post_shell_command(ShellCommand::EvalScript{event_script(event)}); }

}  // namespace palomerine::app::shell
