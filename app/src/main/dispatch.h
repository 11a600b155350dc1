// dispatch.h: serving one request of the page. The intake hands each request
// that it could read to dispatch_inbound, on the main thread, in the call of
// the script message handler; the request is served before the call returns.
// Window work is posted as shell commands and answers go out as events
// through the same road, so both reach the window on a later turn of the main
// loop. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/src/platform/linux/app_paths.h"
#include "app/src/shell/main_task.h"
#include "core/src/bridge/inbound.h"
#include "core/src/bridge/outbound.h"

namespace palomerine::core::player {
class Player;
}
namespace palomerine::core::downloads {
struct DownloadsShared;
}

namespace palomerine::app {

// The shell's slot of the embedded player: filled at start-up, emptied once by
// the close path and never refilled. Shared with the shell; only read here.
using PlayerSlot = std::unique_ptr<core::player::Player>;

// What the dispatcher is handed with each request; it owns none of it.
struct DispatchContext {
  std::shared_ptr<const platform::AppPaths> paths;
  shell::ShellCommandSink post;                        // post_shell_command in the shell
  std::function<void(const std::string&)> open_outside;  // open_with_xdg_open in the shell
  std::function<std::string()> describe_system;          // the diagnostic line
  // Empty (null or holding none): requests for the embedded player are
  // dropped, except the few that answer without it.
  std::shared_ptr<PlayerSlot> player;
  // What the downloads manager knows of finished files; null: none yet.
  std::shared_ptr<const core::downloads::DownloadsShared> downloads;
};

void dispatch_inbound(core::bridge::Inbound request, const DispatchContext& context);

// The failure of a request: one warning under "palomerine_desktop" and one
// "error" event with the same text.
void report_error(const shell::ShellCommandSink& post, std::string message);

// Sends an event to the page through the shell-command road.
void send_event(const shell::ShellCommandSink& post, const core::bridge::Outbound& event);

// The request tag of each dispatch row, in the table's order; the rows follow
// the order of the requests.
std::string_view dispatch_row_tag(std::size_t index);
std::size_t dispatch_row_count();

}  // namespace palomerine::app
