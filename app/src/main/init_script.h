// init_script.h: filling the placeholders of the page's start-up script with
// what the page needs to know before its first line runs. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "app/src/platform/linux/clock_preference.h"

namespace palomerine::app {

// `script` with "__PROTOCOL__", "__VERSION__", "__PLATFORM__", "__PIP__",
// "__DEVICE__" and "__HOURS24__" replaced, in this order, each in the text the
// one before produced (so a device name holding "__HOURS24__" has it filled
// too). Texts go in as JSON string literals; the rest as script literals.
std::string fill_init_script(std::string_view script, std::string_view device_name, platform::Hours24 hours24);

}  // namespace palomerine::app
