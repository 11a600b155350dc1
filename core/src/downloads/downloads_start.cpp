#include "core/src/downloads/downloads_start.h"

#include <algorithm>

#include "base/src/log.h"
#include "base/src/thread.h"
#include "core/src/downloads/download_manager.h"
#include "core/src/downloads/download_store.h"
#include "core/src/downloads/download_store_writer.h"
#include "core/src/downloads/downloads_log.h"

namespace palomerine::core::downloads {
namespace {

// What the manager takes, once its workers' time is up, to hand its last
// list over: a few bytes per job, well within this on a busy machine.
constexpr std::chrono::milliseconds kLastListTime{500};

// Without a client the service still runs: its list, its folder and its
// deletions work, and each job that starts fails with the reason.
std::shared_ptr<const base::HttpClient> make_download_client() {
  auto client = base::make_http_client(download_http_options());
  if (!client.has_value()) {
    LOG_WARN(kDownloadsLogTarget, client.error());
    return nullptr;
  }
  return std::shared_ptr<const base::HttpClient>(std::move(client).value());
}

}  // namespace

base::Result<DownloadsService, std::string> start_downloads(const std::filesystem::path& store_path,
                                                            const std::filesystem::path& default_folder,
                                                            bridge::EventSink events) {
  StoreContents contents = load_download_store(store_path, default_folder);
  auto store = std::make_shared<StoreWriter>(store_path, events);
  if (base::Failure failure = store->start()) return base::unexpected(std::move(*failure));
  auto [sender, inbox] = base::make_channel<DownloadMessage>();
  auto shared = std::make_shared<DownloadsShared>();
  auto handle = std::make_shared<DownloadsHandle>(DownloadsHandle{shared, sender});

  DownloadManager manager;
  manager.folder = std::move(contents.folder);
  manager.jobs = std::move(contents.jobs);
  manager.concurrent = contents.concurrent;
  manager.store = store;
  manager.events = std::move(events);
  manager.shared = std::move(shared);
  manager.http = make_download_client();
  auto thread = base::spawn_thread("downloads", [manager = std::move(manager), inbox = std::move(inbox)]() mutable {
    run_downloads_thread(std::move(manager), std::move(inbox));
  });
  if (!thread.has_value()) return base::unexpected(std::move(thread).error());
  send_download_command(sender, DownloadCommand{DownloadCommand::List{}});
  return DownloadsService{std::move(handle), std::move(thread).value(), std::move(store)};
}

bool stop_downloads(DownloadsService& service, std::chrono::milliseconds timeout) {
  bool ended = true;
  if (service.thread.joinable()) {
    // The workers get the close's time, less what the manager takes to hand
    // its last list over.
    const auto until = std::chrono::steady_clock::now() + std::max(timeout - kLastListTime, timeout / 2);
    if (service.handle) (void)service.handle->sender.send(DownloadMessage{DownloadMessage::Close{until}});
    ended = service.thread.join_for(timeout);
  }
  if (service.store) service.store->close();
  return ended;
}

}  // namespace palomerine::core::downloads
