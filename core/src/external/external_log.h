// external_log.h: the log targets of the external player: the record and its
// handlers, and the thread that drives one running mpv.
#pragma once

#include <string_view>

namespace palomerine::core::external {

inline constexpr std::string_view kExternalLogTarget = "palomerine_desktop_core::external";
inline constexpr std::string_view kExternalMpvLogTarget = "palomerine_desktop_core::external::mpv";

}  // namespace palomerine::core::external
