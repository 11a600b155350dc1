// log_files.h: the log files in the logs folder: the day's file name, opening
// it, finding the program's files among the folder's entries and deleting all
// but the newest. Log set-up calls these once, on the main thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/owned.h"

namespace palomerine::app::logging {

// How many log files start-up keeps, the day's own included.
inline constexpr std::size_t kKeptLogFiles = 7;

// "palomerine-desktop-" + date + ".log".
std::string log_file_name(std::string_view date);

// The entries of a logs-folder listing that are the program's log files: names
// that are valid UTF-8, begin "palomerine-desktop-" and end ".log". The kind of
// entry is not looked at.
std::vector<std::filesystem::path> list_log_files(const std::vector<std::filesystem::path>& entries);

// Log set-up's file steps in `logs_dir`: creates the folder with its parents,
// opens (appending, creating, for reading too when it may) the day's file
// named for `date`, then deletes the old files. An invalid fd when the file
// could not be opened.
base::UniqueFd open_log_file(const std::filesystem::path& logs_dir, std::string_view date);

}  // namespace palomerine::app::logging
