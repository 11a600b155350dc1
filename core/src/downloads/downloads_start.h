// downloads_start.h: the download service as start-up starts it: the store
// read, the channel, the empty snapshot, the HTTP client and the thread
// "downloads", then the first `List`; and its stop at the close. Main
// thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "base/src/result.h"
#include "base/src/thread.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/downloads/downloads_handle.h"

namespace palomerine::core::downloads {

// The running service: the handle that the dispatcher and the folder dialog
// share, and the thread, which only stop_downloads joins.
struct DownloadsService {
  std::shared_ptr<DownloadsHandle> handle;
  base::JoinHandle thread;
};

// Starts the service from `store_path` (downloads.json), with the default
// download folder for a store that names none. Fails only when the thread
// cannot be started, with the system's text.
base::Result<DownloadsService, std::string> start_downloads(const std::filesystem::path& store_path,
                                                            const std::filesystem::path& default_folder,
                                                            bridge::EventSink events);

// Asks the thread to close (its workers stop, their part files stay, the
// list is saved) and waits for it at most `timeout`: false when it has not
// ended by then. Nothing when it was stopped already.
bool stop_downloads(DownloadsService& service, std::chrono::milliseconds timeout);

}  // namespace palomerine::core::downloads
