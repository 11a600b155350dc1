// download_manager.h: the thread "downloads", the only owner and writer of
// the job list. Commands of the page, the folder dialog and the shell, and
// the reports of the workers, arrive on its one channel and are applied in
// arrival order; after every command and every finished report it runs
// sync_downloads (download_sync.h). Twice a second it sends a
// "download-progress" event per downloading job, with a measured speed.
//
// Nothing here is locked: the fields belong to the manager's thread. Workers
// reach it only through the channel, and it reaches them only through their
// StopFlags. The snapshot for the main thread is published under its own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/src/bridge/event_sink.h"
#include "core/src/downloads/download_job.h"
#include "core/src/downloads/download_messages.h"
#include "core/src/downloads/download_store_texts.h"
#include "core/src/downloads/download_store_writer.h"
#include "core/src/downloads/download_worker.h"
#include "core/src/downloads/downloads_shared.h"

namespace palomerine::core::downloads {

using SteadyTime = std::chrono::steady_clock::time_point;

// The progress events come this often, and the speed is measured over
// windows at least this long.
constexpr std::chrono::milliseconds kProgressTick{500};
constexpr double kSpeedWindowSeconds = 2.0;

struct SpeedSample {
  std::uint64_t last_bytes = 0;  // the job's bytes when the window began
  std::uint64_t speed = 0;       // bytes per second over the last closed window
  SteadyTime sampled_at;         // when the window began
};

// A worker that was started and has not sent its `Finished` report.
struct RunningWorker {
  StopFlag stop;
  // Its job was removed: its reports concern no job of the list, even when a
  // new job with the same id has been added since.
  bool removed = false;
};

// Starts a worker; false when its thread could not be started.
using WorkerStarter = std::function<bool(WorkerStart)>;
// Starts the thread "download" running download_thread_entry.
bool start_worker_thread(WorkerStart start);

struct DownloadManager {
  // Makes the sender each new worker gets. The thread's body makes them from
  // its own receiver and keeps none, so the channel closes once every
  // outside sender and every worker is gone.
  std::function<DownloadSender()> worker_sender;
  std::filesystem::path folder;                    // copied into every job added
  std::vector<Job> jobs;                           // in the order they were added; ids unique
  std::shared_ptr<StoreWriter> store;              // writes downloads.json; null: nothing is saved
  StoreTexts store_texts;                          // the jobs' store texts, written once each
  std::map<std::string, RunningWorker> running;    // by job id
  std::map<std::string, Job> pending_deletions;    // removed with files while their worker ran
  std::map<std::string, SpeedSample> speed_samples;
  bridge::EventSink events;
  std::shared_ptr<DownloadsShared> shared;
  std::shared_ptr<const base::HttpClient> http;
  std::uint32_t concurrent = 2;                    // 1 to 4
  bool closing = false;                            // set by Close: no worker starts any more
  // Seams: how workers start and which clocks they and the ticks read.
  WorkerStarter start_worker = start_worker_thread;
  std::shared_ptr<RetryClock> retry_clock;          // null: the real one
  std::function<SteadyTime()> now = [] { return std::chrono::steady_clock::now(); };
};

// Applies one message (then synchronises, as the message calls for).
void handle_download_message(DownloadManager& manager, DownloadMessage message);

// Sends "download-progress" for every downloading job, updating its speed.
void progress_tick(DownloadManager& manager, SteadyTime now);

// The body of the thread "downloads": runs until `Close` comes or every
// sender is gone. On `Close` every worker is stopped and its `Finished`
// awaited until the close's time is up (their part files stay, and their
// jobs are saved as downloading, which the next start queues again); the
// list is handed to the store last either way.
void run_downloads_thread(DownloadManager manager, base::Receiver<DownloadMessage> inbox);

}  // namespace palomerine::core::downloads
