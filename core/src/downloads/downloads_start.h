// downloads_start.h: the download service as the shell starts it: the store
// read, the channel, the empty snapshot, the HTTP client and the thread
// "downloads", then the first `List`. Main thread, once, at start-up.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/src/result.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/downloads/downloads_handle.h"

namespace palomerine::core::downloads {

// Starts the service from `store_path` (downloads.json), with the default
// download folder for a store that names none. Fails only when the thread
// cannot be started, with the system's text.
base::Result<std::shared_ptr<DownloadsHandle>, std::string> start_downloads(
    const std::filesystem::path& store_path, const std::filesystem::path& default_folder, bridge::EventSink events);

}  // namespace palomerine::core::downloads
