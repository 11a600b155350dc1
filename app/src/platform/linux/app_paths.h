// app_paths.h: `AppPaths`, the folders and files that the shell, the request
// dispatcher and the handlers use, built once at start-up and shared
// read-only. Any thread may read it.
#pragma once

#include <filesystem>
#include <memory>

#include "app/src/platform/linux/app_folders.h"

namespace palomerine::app::platform {

struct AppPaths {
  std::filesystem::path mpv_config_dir;         // config/"mpv": the player's mpv.conf, scripts, shaders
  std::filesystem::path logs_dir;               // data/"logs"
  std::filesystem::path log_file;               // this start's log file in logs_dir
  std::filesystem::path players_file;           // config/"players.json": the external players
  std::filesystem::path subtitles_dir;          // data/"subtitles": subtitle files the page sent this run
  std::filesystem::path downloads_file;         // data/"downloads.json"
  std::filesystem::path default_downloads_dir;  // where downloads go when the list names no folder
  std::filesystem::path upscaling_shader;       // data/"upscaling.glsl"
};

// The mpv configuration folder of `folders`; also what the start-up
// preparation creates.
std::filesystem::path mpv_config_dir(const AppFolders& folders);
// The subtitles folder of `folders`, emptied at every start.
std::filesystem::path subtitles_dir(const AppFolders& folders);

// Joins the paths from `folders`; `log_file` is the name the log set-up chose.
std::shared_ptr<const AppPaths> make_app_paths(const AppFolders& folders, const std::filesystem::path& log_file);

}  // namespace palomerine::app::platform
