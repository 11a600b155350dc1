// fatal_exit.h: the one way start-up gives up. Main thread, during start-up.
#pragma once

#include <string_view>

namespace palomerine::app::platform {

// Logs `message` at error level (unless logging is off), writes
// "Palomerine: " + message + "\n" to standard error and ends the process at
// once with status 1, without any clean-up.
[[noreturn]] void exit_with_fatal_log(std::string_view message);

}  // namespace palomerine::app::platform
