// downloads_handle.h: `DownloadsHandle`, what the shell and the request
// dispatcher hold of the download manager: a sender of its channel, and the
// snapshot of the download folder and of the finished files, through which
// the players accept local files. Made once at start-up on the main thread; shared by reference
// counting and read on the main thread.
#pragma once

#include <memory>

#include "core/src/downloads/download_messages.h"
#include "core/src/downloads/downloads_shared.h"

namespace palomerine::core::downloads {

struct DownloadsHandle {
  std::shared_ptr<const DownloadsShared> shared;  // never null
  DownloadSender sender;                          // commands for the manager; any thread may send
};

}  // namespace palomerine::core::downloads
