// download_manager.cpp: the commands, the workers' reports and the progress
// ticks of the thread "downloads".
#include "core/src/downloads/download_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/src/char_class.h"
#include "base/src/http_headers.h"
#include "base/src/log.h"
#include "base/src/overloaded.h"
#include "base/src/thread.h"
#include "base/src/utf8.h"
#include "core/src/downloads/download_paths.h"
#include "core/src/downloads/download_store.h"
#include "core/src/downloads/download_sync.h"
#include "core/src/downloads/downloads_log.h"

namespace palomerine::core::downloads {
namespace {

constexpr std::size_t kMaxIdBytes = 64;

using base::Overloaded;

// Takes 1 to 64 bytes of ASCII letters, digits, "-" and "_". The id serves as the key of the maps
// `running`, `pending_deletions` and `speed_samples` and goes into log lines.
bool is_good_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return base::is_ascii_alnum(c) || c == '-' || c == '_'; });
}

// An empty value passes, since there is no character to object to. Line breaks are not printable,
// so a value can't begin a second header line.
bool is_printable_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), base::is_printable_ascii);
}

// Why the manager refuses a job, or none when it takes it.
base::Failure refusal(const DownloadJob& job) {
  if (!is_good_id(job.id)) return "bad id";
  for (const DownloadFile& file : job.files) {
    if (!file.url.starts_with("http://") && !file.url.starts_with("https://")) return "only http(s) addresses";
    for (const auto& [name, value] : file.headers) {
      if (!base::is_header_token(name) || !is_printable_value(value)) return "header " + name + " is not allowed";
    }
    // Only the verdict counts here, so "." stands in for the folder and the joined path is
    // dropped.
    if (auto path = join_download_path(".", file.path); !path.has_value()) return std::move(path).error();
  }
  for (const DownloadText& text : job.texts) {
    if (auto path = join_download_path(".", text.path); !path.has_value()) return std::move(path).error();
  }
  return std::nullopt;
}

// The pointer leads into `manager.jobs`, so it holds only until a job is added to the list or
// erased from it.
Job* find_job(DownloadManager& manager, std::string_view id) {
  const auto it = std::find_if(manager.jobs.begin(), manager.jobs.end(), [&](const Job& job) { return job.job.id == id; });
  return it == manager.jobs.end() ? nullptr : &*it;
}

// Why a job of `size` bytes in the store does not fit beside `kept` bytes of
// the list, or none when it does.
base::Failure lack_of_room(std::size_t size, std::size_t kept) {
  if (size > kMaxJobStoreBytes) return "the job holds more than 1 MiB";
  // The first test keeps the subtraction from wrapping below zero when the list is already over
  // the limit. Were the limit 100 with 90 kept, a job of 10 would fit and one of 11 would not.
  if (kept > kMaxStoreBytes || size > kMaxStoreBytes - kept) return "the download list is full";
  return std::nullopt;
}

void add_jobs(DownloadManager& manager, std::vector<DownloadJob> jobs) {
  // What the list may come to take in the store; measured once a job needs it.
  std::optional<std::size_t> kept;
  for (DownloadJob& job : jobs) {
    // An id already in the list is skipped without a message. Since accepted jobs are pushed
    // before the next one is looked up, this also catches an id that comes twice in one command.
    if (find_job(manager, job.id)) continue;
    Job added;
    // `job` is moved from here on, so everything below reads `added.job`.
    added.job = std::move(job);
    // Each job keeps its own copy of the folder, so a later SetFolder does not move jobs already
    // listed.
    added.folder = manager.folder;
    base::Failure why = refusal(added.job);
    std::size_t size = 0;
    if (!why) {
      // The whole list is measured at most once per command; after that, the size of each accepted
      // job is added to the figure.
      if (!kept) kept = manager.store_texts.most_list_bytes(manager.jobs);
      size = manager.store_texts.most_bytes(added);
      why = lack_of_room(size, *kept);
      // A refused job never enters the list, so no later removal would drop what the store texts
      // hold under its id.
      if (why) manager.store_texts.forget(added.job.id);
    }
    if (why) {
      LOG_WARN(kDownloadsLogTarget, "download " + added.job.id + ": " + *why);
      bridge::send_to_sink(manager.events, bridge::Outbound::Error{"Can't download " + added.job.title + ": " + *why});
      continue;
    }
    *kept += size;
    LOG_INFO(kDownloadsLogTarget, "download added id=" + added.job.id + " title=" + added.job.title);
    manager.jobs.push_back(std::move(added));
  }
}

// The store and the page hold paths as texts: under a folder whose name is
// not UTF-8 no save would succeed and no finished file could be played, so
// such a folder is refused and the current one kept.
void set_folder(DownloadManager& manager, std::filesystem::path folder) {
  if (!base::is_valid_utf8(folder.native())) {
    // The raw name can't go into the log or to the page as text, so a valid UTF-8 rendering of it
    // is shown.
    const std::string shown = base::to_valid_utf8(folder.native());
    LOG_WARN(kDownloadsLogTarget, "download folder refused, its name is not UTF-8: " + shown);
    bridge::send_to_sink(manager.events,
                         bridge::Outbound::Error{"Can't download into " + shown + ": the folder's name is not UTF-8"});
    return;
  }
  LOG_INFO(kDownloadsLogTarget, "download folder=" + folder.string());
  manager.folder = std::move(folder);
}

// Only asks: the worker stays in `running` until its `Finished` report is applied. Does nothing
// when no worker runs under the id.
void stop_worker(DownloadManager& manager, const std::string& id) {
  if (const auto it = manager.running.find(id); it != manager.running.end()) it->second.stop->store(true);
}

// Returns whether the list changed shape (a job was removed).
bool remove_job(DownloadManager& manager, const DownloadCommand::Remove& command) {
  const auto it = std::find_if(manager.jobs.begin(), manager.jobs.end(),
                               [&](const Job& job) { return job.job.id == command.id; });
  if (it == manager.jobs.end()) return false;
  // The job is taken out before the erase because its folder and paths are still needed for
  // deleting its files.
  Job removed = std::move(*it);
  manager.jobs.erase(it);
  manager.store_texts.forget(command.id);
  if (const auto worker = manager.running.find(command.id); worker != manager.running.end()) {
    worker->second.stop->store(true);
    // The entry stays in `running` although its job is gone, so that late reports are recognised
    // as belonging to the removed job.
    worker->second.removed = true;
    // The worker may still be writing, and only its last report names the files that run opened.
    // The deletion therefore waits for apply_finished.
    if (command.files) manager.pending_deletions[command.id] = std::move(removed);
  } else if (command.files) {
    // No worker runs, so the files can go at once. The job has already left the list, so it is not
    // among the jobs handed over beside it.
    delete_job_files(manager.jobs, removed);
  }
  return true;
}

// Remove is handled by handle_download_message before this is reached, and List needs nothing but
// the synchronisation that follows each applied command, so both do nothing here.
void apply_command(DownloadManager& manager, DownloadCommand command) {
  std::visit(Overloaded{
                 [&](DownloadCommand::Add& add) { add_jobs(manager, std::move(add.jobs)); },
                 [&](DownloadCommand::Pause& pause) {
                   stop_worker(manager, pause.id);
                   // The state changes at once, without waiting for the worker to stop. A failed
                   // job can be paused too, which clears its error; a finished one stays done.
                   if (Job* job = find_job(manager, pause.id); job && job->state != DownloadState::Done) {
                     job->state = DownloadState::Paused;
                     job->error.reset();
                   }
                 },
                 [&](DownloadCommand::Resume& resume) {
                   if (Job* job = find_job(manager, resume.id); job && job->state == DownloadState::Paused) {
                     job->state = DownloadState::Queued;
                     job->error.reset();
                   }
                 },
                 [&](DownloadCommand::Retry& retry) {
                   if (Job* job = find_job(manager, retry.id); job && job->state == DownloadState::Failed) {
                     job->state = DownloadState::Queued;
                     job->error.reset();
                   }
                 },
                 [&](DownloadCommand::Remove&) {},
                 [&](DownloadCommand::List&) {},
                 [&](DownloadCommand::SetFolder& set) { set_folder(manager, std::move(set.folder)); },
                 [&](DownloadCommand::Config& config) { manager.concurrent = clamp_concurrent(config.concurrent); },
             },
             command.value);
}

// Each path once, however many runs wrote to it.
void note_written(Job& job, const std::vector<std::string>& written) {
  for (const std::string& path : written) {
    if (std::find(job.written.begin(), job.written.end(), path) == job.written.end()) job.written.push_back(path);
  }
}

void apply_finished(DownloadManager& manager, DownloadMessage::Finished finished) {
  const auto worker = manager.running.find(finished.id);
  // Must be worked out before the entry is erased below. A report without an entry, or with one
  // marked removed, must not touch a listed job that has the same id.
  const bool of_removed_job = worker == manager.running.end() || worker->second.removed;
  if (worker != manager.running.end()) manager.running.erase(worker);
  manager.speed_samples.erase(finished.id);
  if (const auto pending = manager.pending_deletions.find(finished.id); pending != manager.pending_deletions.end()) {
    Job removed = std::move(pending->second);
    manager.pending_deletions.erase(pending);
    // The paths of the last run are added first, so that files opened after the removal count as
    // the job's own when its files are deleted.
    note_written(removed, finished.written);
    delete_job_files(manager.jobs, removed);
  }
  Job* job = of_removed_job ? nullptr : find_job(manager, finished.id);
  if (job) {
    note_written(*job, finished.written);
    // A stopped worker leaves the state as it is: Paused if a pause stopped it, still Downloading
    // if the program is closing.
    std::visit(Overloaded{
                   [](JobOutcome::Stopped&) {},
                   [&](JobOutcome::Done&) {
                     LOG_INFO(kDownloadsLogTarget, "download done id=" + finished.id);
                     // This also replaces Paused, when the worker completed its files before it
                     // saw the stop flag.
                     job->state = DownloadState::Done;
                     // The last progress report may lag behind the end. With a total of 1000 and
                     // 990 bytes reported, both become 1000; with no total known, both become 990.
                     const std::uint64_t size = job->total.value_or(job->bytes);
                     job->total = size;
                     job->bytes = size;
                   },
                   [&](JobOutcome::Failed& failed) {
                     LOG_WARN(kDownloadsLogTarget, "download failed id=" + finished.id + ": " + failed.error);
                     job->state = DownloadState::Failed;
                     job->error = stored_error(std::move(failed.error));
                   },
               },
               finished.outcome.value);
  }
  // Runs for a removed job's report as well, because its worker has left `running` too.
  sync_downloads(manager);
}

void apply_progress(DownloadManager& manager, const DownloadMessage::Progress& progress) {
  const auto worker = manager.running.find(progress.id);
  if (worker == manager.running.end() || worker->second.removed) return;
  if (Job* job = find_job(manager, progress.id)) {
    job->bytes = progress.bytes;
    // A report without a total does not erase one learned earlier.
    if (progress.total) job->total = progress.total;
  }
}

std::uint64_t saturating_speed(double bytes_per_second) {
  // Written as a negation so that NaN gives 0 as well as zero and negative values.
  if (!(bytes_per_second > 0)) return 0;
  // The largest 64-bit value rounds up to 2^64 as a double, so anything below it converts.
  // Converting a larger value would be undefined behaviour.
  if (bytes_per_second >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(bytes_per_second);
}

// Stops every worker and waits for their reports until `until`; nothing
// starts meanwhile and commands are dropped. The workers' reports hold their
// last progress.
void close_downloads(DownloadManager& manager, base::Receiver<DownloadMessage>& inbox,
                     std::chrono::steady_clock::time_point until) {
  LOG_INFO(kDownloadsLogTarget, "downloads closing running=" + std::to_string(manager.running.size()));
  // Set before any report is read: apply_finished synchronises the list, which could otherwise
  // start a queued job in place of a stopped one.
  manager.closing = true;
  for (auto& [id, worker] : manager.running) worker.stop->store(true);
  while (!manager.running.empty()) {
    // Each wait gets only the time still left, so a stream of progress reports can't push the end
    // past `until`.
    auto message = inbox.recv_timeout(until - std::chrono::steady_clock::now());
    if (!message.has_value()) {
      if (message.error() == base::RecvTimeoutError::Timeout) {
        LOG_WARN(kDownloadsLogTarget, "downloads closing: " + std::to_string(manager.running.size()) +
                                          " workers did not stop in time");
      }
      break;
    }
    if (auto* progress = std::get_if<DownloadMessage::Progress>(&message.value().value)) {
      apply_progress(manager, *progress);
    } else if (auto* finished = std::get_if<DownloadMessage::Finished>(&message.value().value)) {
      apply_finished(manager, std::move(*finished));
    }
  }
  // Reached after a time-out too; jobs whose workers did not report are then saved in the state
  // they have now.
  save_list(manager);
}

}  // namespace

// Tells only whether the thread started. The manager learns of the worker's end from its
// `Finished` report.
bool start_worker_thread(WorkerStart start) {
  auto thread = base::spawn_thread("download", [start = std::move(start)]() mutable {
    download_thread_entry(std::move(start));
  });
  return thread.has_value();
}

void handle_download_message(DownloadManager& manager, DownloadMessage message) {
  std::visit(Overloaded{
                 [&](DownloadMessage::Command& command) {
                   if (auto* remove = std::get_if<DownloadCommand::Remove>(&command.command.value)) {
                     // An unknown id changes nothing and is not answered.
                     if (!remove_job(manager, *remove)) return;
                   } else {
                     apply_command(manager, std::move(command.command));
                   }
                   sync_downloads(manager);
                 },
                 [&](DownloadMessage::Progress& progress) { apply_progress(manager, progress); },
                 [&](DownloadMessage::Finished& finished) { apply_finished(manager, std::move(finished)); },
                 [&](DownloadMessage::Close&) {},
             },
             message.value);
}

void progress_tick(DownloadManager& manager, SteadyTime now) {
  for (const Job& job : manager.jobs) {
    if (job.state != DownloadState::Downloading) continue;
    // The first tick of a job opens its window with speed 0. The sample lasts until the job's
    // `Finished` report, so a new run starts a new window.
    auto [it, fresh] = manager.speed_samples.try_emplace(job.job.id, SpeedSample{job.bytes, 0, now});
    SpeedSample& sample = it->second;
    const double elapsed = now > sample.sampled_at ? std::chrono::duration<double>(now - sample.sampled_at).count() : 0;
    // Until the window is long enough, the last speed is sent again. If the bytes go from
    // 1,000,000 to 5,000,000 in 2 seconds, the speed becomes 2,000,000 and a new window begins.
    if (elapsed >= kSpeedWindowSeconds) {
      // The count can fall when a download starts over; the unsigned difference would then wrap to
      // a huge number, so the gain is taken as 0.
      const std::uint64_t gained = job.bytes > sample.last_bytes ? job.bytes - sample.last_bytes : 0;
      sample.speed = saturating_speed(static_cast<double>(gained) / elapsed);
      sample.last_bytes = job.bytes;
      sample.sampled_at = now;
    }
    bridge::send_to_sink(manager.events,
                         bridge::Outbound::DownloadProgress{job.job.id, job.bytes, job.total, sample.speed});
  }
}

void run_downloads_thread(DownloadManager manager, base::Receiver<DownloadMessage> inbox) {
  // The reference stays valid because `inbox` lives as long as this function, and so does the
  // manager that holds the lambda.
  manager.worker_sender = [&inbox] { return inbox.sender(); };
  SteadyTime last_tick = manager.now();
  for (;;) {
    // Waits one tick at most, so progress goes out even when no message comes.
    auto message = inbox.recv_timeout(kProgressTick);
    if (message.has_value()) {
      if (const auto* close = std::get_if<DownloadMessage::Close>(&message.value().value)) {
        return close_downloads(manager, inbox, close->until);
      }
      handle_download_message(manager, std::move(message).value());
    } else if (message.error() == base::RecvTimeoutError::Disconnected) {
      // Every worker holds a sender, so a closed channel means that none is left to stop or wait
      // for.
      save_list(manager);
      return;
    }
    const SteadyTime now = manager.now();
    // Checked after messages as well as time-outs, so a busy channel does not hold back the ticks.
    // Counting restarts from `now`, so a late tick is not made up for.
    if (now - last_tick >= kProgressTick) {
      progress_tick(manager, now);
      last_tick = now;
    }
  }
}

}  // namespace palomerine::core::downloads
