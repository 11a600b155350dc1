// xdg_open.h: handing an address or a folder to the desktop's opener,
// "xdg-open" found in PATH. The program is started with the text as its only
// argument and the standard streams of this process, and is not waited for.
// Main thread (any thread would do: nothing is shared).
#pragma once

#include <string>

namespace palomerine::app::platform {

// A failure to start logs "xdg-open <text>: <error>" and nothing else.
void open_with_xdg_open(const std::string& text);

}  // namespace palomerine::app::platform
