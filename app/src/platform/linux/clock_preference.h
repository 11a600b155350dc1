// clock_preference.h: whether the user wants a 24-hour clock, asked once at
// start-up for the page script: first the desktop's settings portal, then the
// time format of the user's locale. Main thread, at start-up; the portal call
// blocks for at most a second (two when an older portal needs a second call).
#pragma once

#include <optional>
#include <string_view>

namespace palomerine::app::platform {

// None stands for "no preference found"; the page then decides.
using Hours24 = std::optional<bool>;

// "true", "false" or "undefined", as the page script takes it.
std::string_view hours24_text(Hours24 value);

// False when the time format contains "%I", "%l" or "%r" (a 12-hour clock),
// else true.
bool hours24_from_time_format(std::string_view time_format);

// hours24_from_time_format of the LC_TIME locale the environment selects
// (LC_ALL, LC_TIME, LANG; LOCPATH is honoured); none when the system cannot
// make that locale.
Hours24 locale_clock_preference();

// The portal's answer, else the locale's.
Hours24 clock_preference();

}  // namespace palomerine::app::platform
