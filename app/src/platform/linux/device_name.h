// device_name.h: the name of this machine as the page shows it (the value of
// the page script's device placeholder). Main thread, at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace palomerine::app::platform {

// The trimmed text of `hostname_file` when it is UTF-8 and not empty; else
// `hostname_variable` (HOSTNAME) when set and UTF-8, even empty; else "Linux".
std::string device_name(const std::filesystem::path& hostname_file, const std::optional<std::string>& hostname_variable);

// device_name for this process: "/etc/hostname" and HOSTNAME.
std::string device_name();

}  // namespace palomerine::app::platform
