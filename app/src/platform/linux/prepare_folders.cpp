#include "app/src/platform/linux/prepare_folders.h"

#include <sys/stat.h>

#include <system_error>

#include "app/src/platform/linux/app_paths.h"
#include "base/src/whole_file.h"

namespace palomerine::app::platform {

const std::string_view kDefaultMpvConf =
    "# mpv options for Palomerine, read on every start. Scripts, shaders and\n"
    "# input.conf in this folder work as in mpv; keys the app does not use are\n"
    "# passed to input.conf. See https://mpv.io/manual/stable/\n"
    "#\n"
    "# The app keeps a few options fixed so it can drive playback: idle,\n"
    "# keep-open, force-window, osc, osd-bar, ytdl, background and the default key\n"
    "# bindings.\n"
    "#\n"
    "# profile=high-quality\n"
    "# hwdec=auto\n"
    "# alang=jpn,eng\n"
    "# slang=eng\n";

void prepare_app_folders(const AppFolders& folders) {
  std::error_code ignored;
  // remove_all takes a symbolic link itself away and never follows it.
  std::filesystem::remove_all(subtitles_dir(folders), ignored);
  const std::filesystem::path mpv_dir = mpv_config_dir(folders);
  std::filesystem::create_directories(mpv_dir, ignored);
  const std::filesystem::path conf = mpv_dir / "mpv.conf";
  // Asked without following links: a link whose target is missing is still
  // the user's entry, and the rename below would replace the link itself.
  struct stat entry;
  if (::lstat(conf.c_str(), &entry) != 0) (void)base::write_file_atomically(conf, kDefaultMpvConf, base::kSharedFileMode);
  // A run killed in the middle of saving one of its files leaves the
  // temporary copy beside it; this start holds the instance lock, so no
  // other copy of the data folder is writing there now.
  for (const std::filesystem::path& folder : {folders.data_dir, folders.config_dir, mpv_dir}) {
    base::remove_stale_temp_files(folder);
  }
}

}  // namespace palomerine::app::platform
