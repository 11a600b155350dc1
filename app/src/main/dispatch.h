// dispatch.h: serving one request of the page. The intake hands each request
// that it could read to dispatch_inbound, on the main thread, in the call of
// the script message handler; the request is served before the call returns.
// Each request type has one serve function (serve.h), grouped in one file
// per service. Window work is posted as shell commands and answers go out as
// events through the same road, so both reach the window on a later turn of
// the main loop. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/src/platform/linux/app_paths.h"
#include "app/src/shell/main_task.h"
#include "app/src/services/services.h"
#include "core/src/bridge/inbound.h"
#include "core/src/bridge/outbound.h"

namespace palomerine::app {

// What the dispatcher is handed with each request; it owns none of it. Built
// with its members named.
struct DispatchContext {
  std::shared_ptr<const platform::AppPaths> paths;
  shell::ShellCommandSink post;                          // post_shell_command in the shell
  std::function<void(const std::string&)> open_outside;  // open_with_xdg_open in the shell
  std::function<std::string()> describe_system;          // the diagnostic line
  // The shell's record of the services, filled by start-up before the main
  // loop runs; null, or a null handle in it: that service is not running.
  std::shared_ptr<const app::services::Services> services;
};

void dispatch_inbound(core::bridge::Inbound request, const DispatchContext& context);

// The failure of a request: one warning under "palomerine_desktop" and one
// "error" event with the same text.
void report_error(const shell::ShellCommandSink& post, std::string message);

}  // namespace palomerine::app
