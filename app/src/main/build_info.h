// build_info.h: constants of this build that start-up, the page script and
// the diagnostics share. The program's version is base::program_version().
#pragma once

#include <string_view>

namespace palomerine::app {

constexpr std::string_view kPlatformName = "linux";
// The version of the message protocol between the page and this program.
constexpr int kBridgeProtocol = 2;
// Picture-in-picture is drawn inside the main window, not in a window of its own.
constexpr bool kSeparatePipWindow = false;

}  // namespace palomerine::app
