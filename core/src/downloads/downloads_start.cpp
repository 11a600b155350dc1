#include "core/src/downloads/downloads_start.h"

#include "base/src/log.h"
#include "base/src/thread.h"
#include "core/src/downloads/download_manager.h"
#include "core/src/downloads/download_store.h"
#include "core/src/downloads/downloads_log.h"

namespace palomerine::core::downloads {
namespace {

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
  auto [sender, inbox] = base::make_channel<DownloadMessage>();
  auto shared = std::make_shared<DownloadsShared>();
  auto handle = std::make_shared<DownloadsHandle>(DownloadsHandle{shared, sender});

  DownloadManager manager;
  manager.folder = std::move(contents.folder);
  manager.jobs = std::move(contents.jobs);
  manager.concurrent = contents.concurrent;
  manager.store_path = store_path;
  manager.events = std::move(events);
  manager.shared = std::move(shared);
  manager.http = make_download_client();
  auto thread = base::spawn_thread("downloads", [manager = std::move(manager), inbox = std::move(inbox)]() mutable {
    run_downloads_thread(std::move(manager), std::move(inbox));
  });
  if (!thread.has_value()) return base::unexpected(std::move(thread).error());
  send_download_command(sender, DownloadCommand{DownloadCommand::List{}});
  return DownloadsService{std::move(handle), std::move(thread).value()};
}

bool stop_downloads(DownloadsService& service, std::chrono::milliseconds timeout) {
  if (!service.thread.joinable()) return true;
  if (service.handle) (void)service.handle->sender.send(DownloadMessage{DownloadMessage::Close{}});
  return service.thread.join_for(timeout);
}

}  // namespace palomerine::core::downloads
