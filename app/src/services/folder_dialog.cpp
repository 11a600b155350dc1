// folder_dialog.cpp: choosing the downloads folder.
#include "app/src/services/folder_dialog.h"

#include <utility>

#include "core/src/downloads/downloads_handle.h"

namespace palomerine::app::services {

shell::FileDialogDone download_folder_chosen(const Services& services) {
  if (!services.downloads) return {};
  // Holds its own copy of the handle, not a reference to `services`, because the dialog ends after
  // this function has returned. An empty function tells the caller there is no receiver.
  return [handle = services.downloads](std::optional<std::filesystem::path> folder) {
    if (!folder) return;
    core::downloads::send_download_command(
        handle->sender, core::downloads::DownloadCommand{core::downloads::DownloadCommand::SetFolder{std::move(*folder)}});
  };
}

}  // namespace palomerine::app::services
