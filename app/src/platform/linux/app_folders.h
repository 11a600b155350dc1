// app_folders.h: the program's configuration and data folders, computed once
// at start-up from the user's XDG folders or, in portable mode (a regular
// file ".portable" in the folder above the executable's), beside the
// executable; and the default downloads folder. Creates nothing.
// Main thread, at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace palomerine::app::platform {

// What the computation reads from the process, gathered in one record so
// that tests can give their own. Values are the raw bytes as set.
struct FolderEnvironment {
  std::optional<std::filesystem::path> executable;  // the running program's path
  std::optional<std::string> home;                  // HOME
  std::optional<std::string> password_home;         // the password entry's home folder; read only without HOME
  std::optional<std::string> xdg_config_home;       // XDG_CONFIG_HOME
  std::optional<std::string> xdg_data_home;         // XDG_DATA_HOME
  std::optional<std::string> tmpdir;                // TMPDIR
};

// Reads the variables above, /proc/self/exe and the password database.
FolderEnvironment read_folder_environment();

struct AppFolders {
  std::filesystem::path config_dir;
  std::filesystem::path data_dir;  // the same folder as config_dir in portable mode
  bool portable = false;
  std::filesystem::path default_downloads_dir;  // "Palomerine" in the videos folder, else data_dir/"downloads"
  std::filesystem::path logs_dir;               // data_dir/"logs"
};

// Reads ".portable" and the user-directories file; never fails: without a
// home folder the temporary folder stands in for the bases.
AppFolders compute_app_folders(const FolderEnvironment& env);

}  // namespace palomerine::app::platform
