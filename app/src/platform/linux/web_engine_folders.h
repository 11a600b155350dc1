// web_engine_folders.h: the web engine's data and cache folders in the data
// folder, made before the engine is. WebKit's process sandbox binds both and
// takes the whole program down when one cannot be made, so the shell checks
// them first and ends with a message that names what is in the way.
// Main thread, at start-up.
#pragma once

#include <filesystem>

#include "base/src/result.h"

namespace palomerine::app::platform {

// "<data folder>/WebKit/data" and "<data folder>/WebKit/cache".
std::filesystem::path web_engine_data_dir(const std::filesystem::path& data_dir);
std::filesystem::path web_engine_cache_dir(const std::filesystem::path& data_dir);

// Makes both folders and their missing parents (mode 0700: cookies and
// site storage are the user's alone). On failure, the message for the fatal
// exit: "the web engine's folder " + folder + " cannot be made: " + either
// the entry in the way + " is not a folder", or the system's error text.
base::Failure make_web_engine_folders(const std::filesystem::path& data_dir);

}  // namespace palomerine::app::platform
