/*
 * Joins fixed file names onto folders computed earlier, without touching the disk. In portable
 * mode the configuration and data folders are one, so names under the two must stay distinct.
 */
#include "app/src/platform/linux/app_paths.h"

namespace palomerine::app::platform {

std::filesystem::path mpv_config_dir(const AppFolders& folders) { return folders.config_dir / "mpv"; }

std::filesystem::path subtitles_dir(const AppFolders& folders) { return folders.data_dir / "subtitles"; }

// Filled while still mutable, then returned as pointer to const, so holders cannot change it.
std::shared_ptr<const AppPaths> make_app_paths(const AppFolders& folders, const std::filesystem::path& log_file) {
  auto paths = std::make_shared<AppPaths>();
  paths->mpv_config_dir = mpv_config_dir(folders);
  paths->logs_dir = folders.logs_dir;
  paths->log_file = log_file;
  paths->players_file = folders.config_dir / "players.json";
  paths->subtitles_dir = subtitles_dir(folders);
  paths->downloads_file = folders.data_dir / "downloads.json";
  paths->default_downloads_dir = folders.default_downloads_dir;
  paths->upscaling_shader = folders.data_dir / "upscaling.glsl";
  return paths;
}

}  // namespace palomerine::app::platform
