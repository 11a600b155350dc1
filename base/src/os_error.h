// os_error.h: the text of a system error as the log and the page show it.
// Pure; any thread.
#pragma once

#include <string>

namespace palomerine::base {

// The system's description of `error` (an errno value), then " (os error N)".
std::string os_error_text(int error);

}  // namespace palomerine::base
