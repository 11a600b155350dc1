#include "app/src/shell/event_script.h"

#include <utility>

#include "app/src/shell/main_task.h"
#include "app/src/shell/shell_commands.h"
#include "core/src/bridge/outbound_json.h"

namespace palomerine::app::shell {

std::string event_script(const core::bridge::Outbound& event) {
  return "window.__palomerineAppReceive?.(" + core::bridge::outbound_to_json(event) + ")";
}

void post_event(core::bridge::Outbound event) { post_shell_command(ShellCommand::EvalScript{event_script(event)}); }

void send_event_now(const std::shared_ptr<Shell>& shell, const core::bridge::Outbound& event) {
  run_shell_command(shell, ShellCommand::EvalScript{event_script(event)});
}

}  // namespace palomerine::app::shell
