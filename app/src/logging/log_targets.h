// log_targets.h: the targets of the app's start-up, platform, shell, placement and media code, one constant each; a
// file that logs names its constant. Other code keeps its targets beside it (update_checker.h, core's player_log.h).
#pragma once

#include <string_view>

namespace palomerine::app {

// Start-up, the dispatcher, the running copy's hand-over, the player's start.
inline constexpr std::string_view kAppLogTarget = "palomerine_desktop";
// Folders, the instance lock and links socket, the sandbox probe, the video
// surface, the keep-awake registration, opening outside, the fatal exit.
inline constexpr std::string_view kPlatformLogTarget = "palomerine_desktop::platform::linux";
// The window's shell: message intake, shell commands, web view handlers, quit signals.
inline constexpr std::string_view kShellLogTarget = "palomerine_desktop::shell::gtk_shell";
inline constexpr std::string_view kPlacementLogTarget = "palomerine_desktop::placement";
inline constexpr std::string_view kMediaLogTarget = "palomerine_desktop::media::linux";
// The logger's own line when the day's file is full.
inline constexpr std::string_view kLoggingLogTarget = "palomerine_desktop::logging";

}  // namespace palomerine::app
