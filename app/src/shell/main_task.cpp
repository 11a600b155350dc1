#include "app/src/shell/main_task.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "app/src/shell/event_script.h"
#include "app/src/shell/main_slots.h"
#include "app/src/shell/page_delivery.h"
#include "app/src/shell/shell_commands.h"
#include "base/src/panic.h"
#include "core/src/bridge/outbound_json.h"

namespace palomerine::app::shell {
namespace {

// Owned by its GLib source from the moment it is added; freed by
// main_task_free whether or not it ran.
struct MainTask {
  gint64 busy = 0;  // set while run_main_task runs it
  std::optional<ShellCommand> command;
  PageMark place = 0;     // among the scripts for the page
  bool released = false;  // the place was given up
};

gboolean run_main_task(gpointer data) {
  auto* task = static_cast<MainTask*>(data);
  if (task->busy != 0) base::panic("main task re-entered");
  task->busy = 1;
  if (!task->command) base::panic("main task run twice");
  ShellCommand command = std::move(*task->command);
  task->command.reset();
  std::shared_ptr<Shell> shell = current_shell();
  // What was posted for the page before the command reaches it first.
  release_page_place(shell.get(), task->place);
  task->released = true;
  if (shell) run_shell_command(shell, std::move(command));
  task->busy = 0;
  return G_SOURCE_REMOVE;
}

void main_task_free(gpointer data) {
  auto* task = static_cast<MainTask*>(data);
  // A task removed unrun must not hold back the scripts posted after it.
  if (!task->released) release_page_place(nullptr, task->place);
  delete task;
}

}  // namespace

void post_shell_command(ShellCommand command) {
  // Scripts for the page wait their turn with its events.
  if (auto* eval = std::get_if<ShellCommand::EvalScript>(&command.value)) {
    deliver_to_page(PageScript{std::move(eval->script), std::nullopt});
    return;
  }
  auto* task = new MainTask{0, std::move(command), hold_page_place()};
  // The source id is not kept: the task removes itself by returning
  // G_SOURCE_REMOVE, and nothing ever cancels one.
  g_timeout_add_full(G_PRIORITY_DEFAULT, 0, run_main_task, task, main_task_free);
}

void post_event(core::bridge::Outbound event) {
  deliver_to_page(PageScript{event_script(event), core::bridge::outbound_state_key(event)});
}

}  // namespace palomerine::app::shell
