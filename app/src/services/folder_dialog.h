// folder_dialog.h: the end of the dialog in which the user picks the
// downloads folder. Main thread only.
#pragma once

#include "app/src/shell/file_dialog.h"
#include "app/src/services/services.h"

namespace palomerine::app::services {

// The dialog's receiver: a chosen local folder becomes the downloads
// manager's new folder; a cancelled dialog, a failure or a folder without a
// local path sends nothing. Empty when downloads do not run.
shell::FileDialogDone download_folder_chosen(const Services& services);

}  // namespace palomerine::app::services
