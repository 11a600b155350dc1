// page_script.h: the page's start-up script, which runs in the top frame at
// document start before any of the page's own scripts: the ipc shim that
// gives the page `window.ipc.postMessage`, and the init script that defines
// the event receive function and the frozen `window.palomerineApp`, reports
// page errors to the log, turns F11 into a fullscreen request and forwards
// the keys the page leaves alone to the player. Start-up fills the init
// script's placeholders (init_script.h); the web engine installs the result.
// Constant texts; any thread.
#pragma once

#include <string>
#include <string_view>

namespace palomerine::app::shell {

// Posts a message text to the script message handler "ipc".
inline constexpr std::string_view kIpcShim =
    "window.ipc = { postMessage: (message) => window.webkit.messageHandlers.ipc.postMessage(message) };";
static_assert(kIpcShim.size() == 98);

// The init script with its six placeholders ("__PROTOCOL__" ... "__HOURS24__"),
// each once.
std::string_view page_init_script_template();

// What the web engine injects: the shim, a line feed, the filled init script.
std::string page_user_script(std::string_view filled_init_script);

}  // namespace palomerine::app::shell
