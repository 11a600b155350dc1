// downloads_start.h: the download service as start-up starts it: the store
// read, its writer's thread "downloads-store", the channel, the empty
// snapshot, the HTTP client and the thread "downloads", then the first
// `List`; and its stop at the close. Main thread.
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

class StoreWriter;

// The running service: the handle that the dispatcher and the folder dialog
// share, and the threads, which only stop_downloads joins: the manager's,
// and the store's writer, which the manager shares.
struct DownloadsService {
  std::shared_ptr<DownloadsHandle> handle;
  base::JoinHandle thread;
  std::shared_ptr<StoreWriter> store;
};

// Starts the service from `store_path` (downloads.json), with the default
// download folder for a store that names none. Fails only when a thread
// cannot be started, with the system's text.
base::Result<DownloadsService, std::string> start_downloads(const std::filesystem::path& store_path,
                                                            const std::filesystem::path& default_folder,
                                                            bridge::EventSink events);

// Asks the thread to close (its workers stop, their part files stay, the
// list is saved) and waits for it at most `timeout`: false when it has not
// ended by then. Then waits for the store's last write, however long that
// takes: a list the page was told of is on the disk afterwards, and no
// temporary store is left half written. Nothing when it was stopped already.
bool stop_downloads(DownloadsService& service, std::chrono::milliseconds timeout);

}  // namespace palomerine::core::downloads
